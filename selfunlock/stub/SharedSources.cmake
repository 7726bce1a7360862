# The sources both self-unlocking programs (the Linux one here, the Windows
# one in selfunlock/winstub) compile in, relative to the project's root: the
# streams, the decryption half of the V1.1 cipher, the digest, decompression,
# progress, the trailer, the folder archive reader, the carried-file reader,
# the restore worker and the command line. Each program adds its own file layer and front end.
set(kelvora_stub_shared_sources
  core/io/Stream.cpp
  core/io/FileStream.cpp
  core/io/MemoryStream.cpp
  core/io/StreamWindow.cpp
  core/crypto/ProgressState.cpp
  core/crypto/Aes.cpp
  core/crypto/AesNi.cpp
  core/crypto/StreamCipher.cpp
  core/crypto/Md5.cpp
  core/crypto/Compression.cpp
  core/locked/LockedFileTrailer.cpp
  core/locked/PathRules.cpp
  core/locked/LockedBody.cpp
  core/folder/PaxFormat.cpp
  core/folder/FolderRestorer.cpp
  core/folder/RestoreSink.cpp
  selfunlock/stub/CarriedFile.cpp
  selfunlock/stub/RestoreWorker.cpp
  selfunlock/stub/StubOptions.cpp)
