# The sources both self-unlocking programs (the Linux one here, the Windows
# one in selfunlock/winstub) compile in, relative to the project's root: the
# streams, the shared half of FileOutput, the decryption half of the V1.1 cipher, the digest, decompression,
# progress, the trailer, the reading half of the Kelvora 2 format, the folder
# archive reader, the carried-file reader, the restore worker and the command
# line. Each program adds its own Kelvora 2 backend (libsodium on Linux,
# libgcrypt on Windows) and its own way of running the key derivation.
#
# Folder archives are read by Kelvora's own pax reader (core/folder), not by
# libarchive, chosen by size. Measured with -Os, --gc-sections and -s: the
# reader with the safe restore and the content sniffing adds 41,216 bytes to
# the Linux program (1,048,136 -> 1,089,352) and 65,024 to the Windows one
# (921,600 -> 986,624); libarchive's tar reader alone, linked statically into
# a minimal program, adds 98,496 bytes before any extraction code, and its
# own extraction (archive_write_disk) cannot be linked statically from
# Debian's packages (no static libacl or liblz4). Debian has no libarchive
# for mingw-w64 at all, so the Windows program needs its own reader anyway;
# both programs and kelvora itself share this one. Each program adds its own file layer and front end.
set(kelvora_stub_shared_sources
  core/io/Stream.cpp
  core/io/FileStream.cpp
  core/io/MemoryStream.cpp
  core/io/StreamWindow.cpp
  core/io/WorkerPool.cpp
  core/io/FileOutput.cpp
  core/io/ProgressState.cpp
  core/crypto/Aes.cpp
  core/crypto/AesNi.cpp
  core/crypto/StreamCipher.cpp
  core/crypto/Md5.cpp
  core/crypto/Compression.cpp
  core/locked/LockedFileTrailer.cpp
  core/locked/PathRules.cpp
  core/locked/LockedBody.cpp
  core/strong/KeyWrap.cpp
  core/strong/StrongFormat.cpp
  core/strong/KeyDerivation.cpp
  core/strong/ChunkStreams.cpp
  core/strong/StrongFile.cpp
  core/strong/DefaultBackend.cpp
  core/folder/PaxFormat.cpp
  core/folder/FolderRestorer.cpp
  core/folder/RestoreSink.cpp
  selfunlock/stub/CarriedFile.cpp
  selfunlock/stub/RestoreFlow.cpp
  selfunlock/stub/RestoreWorker.cpp
  selfunlock/stub/StubOptions.cpp)
