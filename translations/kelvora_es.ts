<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>BatchSession</name>
    <message>
        <source>unknown error</source>
        <translation>error desconocido</translation>
    </message>
    <message>
        <source>Could not lock &quot;%1&quot;:
%2</source>
        <translation>No se pudo bloquear «%1»:
%2</translation>
    </message>
    <message>
        <source>Could not unlock &quot;%1&quot;:
%2</source>
        <translation>No se pudo desbloquear «%1»:
%2</translation>
    </message>
    <message>
        <source>Could not make a self-unlocking program of &quot;%1&quot;:
%2</source>
        <translation>No se pudo crear un programa autodesbloqueable de «%1»:
%2</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>... and %1 more</source>
        <translation>... y %1 más</translation>
    </message>
    <message>
        <source>%1 files:
%2</source>
        <translation>%1 archivos:
%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; already exists in &quot;%2&quot;.</source>
        <translation>«%1» ya existe en «%2».</translation>
    </message>
    <message>
        <source>Overwrite it, keep both files (the new one gets a numbered name), or skip this file?</source>
        <translation>¿Sobrescribirlo, conservar ambos archivos (el nuevo recibe un nombre numerado) u omitir este archivo?</translation>
    </message>
    <message>
        <source>&amp;Overwrite</source>
        <translation>&amp;Sobrescribir</translation>
    </message>
    <message>
        <source>&amp;Keep both</source>
        <translation>&amp;Conservar ambos</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>&amp;Omitir</translation>
    </message>
    <message>
        <source>&amp;Apply to all remaining files</source>
        <translation>&amp;Aplicar a todos los archivos restantes</translation>
    </message>
</context>
<context>
    <name>FileBrowser</name>
    <message>
        <source>Folder</source>
        <translation>Carpeta</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Carpeta personal</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Escritorio</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Documentos</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Descargas</translation>
    </message>
    <message>
        <source>File System</source>
        <translation>Sistema de archivos</translation>
    </message>
</context>
<context>
    <name>FolderCommands</name>
    <message>
        <source>... and %1 more</source>
        <translation>... y %1 más</translation>
    </message>
    <message>
        <source>Some items of the folders were left out or changed on their way:

</source>
        <translation>Algunos elementos de las carpetas se omitieron o cambiaron por el camino:

</translation>
    </message>
</context>
<context>
    <name>KeyBoxOpening</name>
    <message>
        <source>The key box file &quot;%1&quot; is damaged: some of its records cannot be read whole, and what they hold may be missing.</source>
        <translation>El archivo de la caja de claves «%1» está dañado: algunos de sus registros no se pueden leer completos y puede faltar lo que contienen.</translation>
    </message>
    <message>
        <source>The key box cannot be opened.
%1</source>
        <translation>No se puede abrir la caja de claves.
%1</translation>
    </message>
    <message>
        <source>The password cannot be saved in the key box.
%1</source>
        <translation>No se puede guardar la contraseña en la caja de claves.
%1</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Kelvora</source>
        <translation>Kelvora</translation>
    </message>
    <message>
        <source>File not Found</source>
        <translation>Archivo no encontrado</translation>
    </message>
    <message>
        <source>Help file not exists</source>
        <translation>El archivo de ayuda no existe</translation>
    </message>
    <message>
        <source>Path Error,Temporary directory does not exist!</source>
        <translation>Error de ruta: ¡la carpeta temporal no existe!</translation>
    </message>
    <message>
        <source>Backup to the file: </source>
        <translation>Copia de seguridad en el archivo: </translation>
    </message>
    <message>
        <source>Select a target directory</source>
        <translation>Seleccione una carpeta de destino</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>Fecha de modificación</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Carpeta</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be read: %2.</source>
        <translation>No se puede leer la carpeta «%1»: %2.</translation>
    </message>
    <message>
        <source>Reading the folder...</source>
        <translation>Leyendo la carpeta...</translation>
    </message>
    <message>
        <source>There is no folder &quot;%1&quot;. Correct the path and press Enter, or Esc.</source>
        <translation>No existe la carpeta «%1». Corrija la ruta y pulse Intro, o Esc.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a folder. Correct the path and press Enter, or Esc.</source>
        <translation>«%1» no es una carpeta. Corrija la ruta y pulse Intro, o Esc.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be a file name.</source>
        <translation>«%1» no puede ser un nombre de archivo.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be renamed to &quot;%2&quot;: %3.</source>
        <translation>No se pudo cambiar el nombre de «%1» a «%2»: %3.</translation>
    </message>
    <message>
        <source>a file of that name exists already</source>
        <translation>ya existe un archivo con ese nombre</translation>
    </message>
    <message>
        <source>Checking the password...</source>
        <translation>Comprobando la contraseña...</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>The password of %1, 1 to %2 bytes.</source>
        <translation>La contraseña de %1, de 1 a %2 bytes.</translation>
    </message>
    <message>
        <source>Confirm password</source>
        <translation>Confirmar contraseña</translation>
    </message>
    <message>
        <source>The same password again, so that a typing error cannot lock files under a password nobody knows.</source>
        <translation>La misma contraseña otra vez, para que un error de escritura no bloquee archivos con una contraseña que nadie conoce.</translation>
    </message>
    <message>
        <source>Shows the typed password in clear text.</source>
        <translation>Muestra la contraseña escrita en texto claro.</translation>
    </message>
    <message>
        <source>Could not read &quot;%1&quot;:
%2</source>
        <translation>No se pudo leer «%1»:
%2</translation>
    </message>
    <message>
        <source>Encryption is &quot;None&quot; in Settings: the content will be stored WITHOUT encryption. Anyone can read it from the locked file; the password is only asked by Kelvora when unlocking.</source>
        <translation>El cifrado está en «Ninguno» en la configuración: el contenido se guardará SIN cifrar. Cualquiera puede leerlo del archivo bloqueado; solo Kelvora pide la contraseña al desbloquear.</translation>
    </message>
    <message>
        <source>This file&apos;s content is stored without encryption: the password is only asked by Kelvora.</source>
        <translation>El contenido de este archivo se guarda sin cifrar: solo Kelvora pide la contraseña.</translation>
    </message>
    <message>
        <source>%1, stored without encryption (Encryption &quot;None&quot;)</source>
        <translation>%1, guardado sin cifrar (cifrado «Ninguno»)</translation>
    </message>
    <message>
        <source>the overwriting of &quot;%1&quot; was cut short at %2 % and the file deleted</source>
        <translation>la sobrescritura de «%1» se interrumpió al %2 % y el archivo se eliminó</translation>
    </message>
    <message>
        <source>%1 before it crushed in full</source>
        <translation>%1 destruidos por completo antes</translation>
    </message>
    <message>
        <source>%1 after it crushed in full</source>
        <translation>%1 destruidos por completo después</translation>
    </message>
    <message>
        <source>%1 after it left alone</source>
        <translation>%1 sin tocar después</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has %2 other name(s) (hard links) that share its content and would lose it too. Crush it anyway?</source>
        <translation>«%1» tiene %2 nombre(s) más (enlaces duros) que comparten su contenido y también lo perderían. ¿Destruirlo de todos modos?</translation>
    </message>
    <message>
        <source>Overwriting: pass %1 of %2</source>
        <translation>Sobrescribiendo: pasada %1 de %2</translation>
    </message>
    <message>
        <source>Old password</source>
        <translation>Contraseña anterior</translation>
    </message>
    <message>
        <source>Password again</source>
        <translation>Repetir contraseña</translation>
    </message>
    <message>
        <source>The key box password, 1 to 16 bytes.</source>
        <translation>La contraseña de la caja de claves, de 1 a 16 bytes.</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtro</translation>
    </message>
    <message>
        <source>Lists only the items whose names hold this text.</source>
        <translation>Muestra solo los elementos cuyo nombre contiene este texto.</translation>
    </message>
    <message>
        <source>Items</source>
        <translation>Elementos</translation>
    </message>
    <message>
        <source>The names of the notes in the key box; choose one to show its text.</source>
        <translation>Los nombres de las notas de la caja de claves; elija uno para ver su texto.</translation>
    </message>
    <message>
        <source>Note text</source>
        <translation>Texto de la nota</translation>
    </message>
    <message>
        <source>The text of the chosen item, at most 100 bytes; Save stores it.</source>
        <translation>El texto del elemento elegido, 100 bytes como máximo; Guardar lo almacena.</translation>
    </message>
    <message>
        <source>The text is hidden. Tick &quot;Show text&quot; to see it.</source>
        <translation>El texto está oculto. Marque «Mostrar texto» para verlo.</translation>
    </message>
    <message>
        <source>Show &amp;text</source>
        <translation>Mostrar &amp;texto</translation>
    </message>
    <message>
        <source>Shows or hides the note&apos;s text, for example while the screen is shared.</source>
        <translation>Muestra u oculta el texto de la nota, por ejemplo mientras se comparte la pantalla.</translation>
    </message>
    <message>
        <source>Adds a new item and asks its name.</source>
        <translation>Añade un elemento nuevo y pide su nombre.</translation>
    </message>
    <message>
        <source>Deletes the chosen item, after asking.</source>
        <translation>Elimina el elemento elegido, tras preguntar.</translation>
    </message>
    <message>
        <source>Stores the note&apos;s text in the key box file.</source>
        <translation>Guarda el texto de la nota en el archivo de la caja de claves.</translation>
    </message>
    <message>
        <source>Home page</source>
        <translation>Página web</translation>
    </message>
    <message>
        <source>Opens the user manual in the web browser, or in a window of its own when no browser answers.</source>
        <translation>Abre el manual en el navegador web, o en una ventana propia si ningún navegador responde.</translation>
    </message>
    <message>
        <source>Kelvora manual</source>
        <translation>Manual de Kelvora</translation>
    </message>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; &amp;Atrás</translation>
    </message>
    <message>
        <source>&amp;Forward &gt;</source>
        <translation>A&amp;delante &gt;</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Contenido</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Locked files keep their content unencrypted; anyone can read it with other tools.</source>
        <translation>Los archivos bloqueados guardan su contenido sin cifrar; cualquiera puede leerlo con otras herramientas.</translation>
    </message>
    <message>
        <source>AES-128, the format every Kelvora opens (the default).</source>
        <translation>AES-128, el formato que abre cualquier Kelvora (predeterminado).</translation>
    </message>
    <message>
        <source>Argon2id and ChaCha20-Poly1305, passwords up to 1024 bytes, tampering detected; only Kelvora 2 opens it.</source>
        <translation>Argon2id y ChaCha20-Poly1305, contraseñas de hasta 1024 bytes, detecta manipulaciones; solo Kelvora 2 lo abre.</translation>
    </message>
    <message>
        <source>Temporary file folder</source>
        <translation>Carpeta de archivos temporales</translation>
    </message>
    <message>
        <source>Where compressed copies are made while files are locked.</source>
        <translation>Donde se crean las copias comprimidas mientras se bloquean archivos.</translation>
    </message>
    <message>
        <source>Browse for the temporary file folder</source>
        <translation>Buscar la carpeta de archivos temporales</translation>
    </message>
    <message>
        <source>Chooses another temporary file folder.</source>
        <translation>Elige otra carpeta de archivos temporales.</translation>
    </message>
    <message>
        <source>Reset the temporary file folder</source>
        <translation>Restablecer la carpeta de archivos temporales</translation>
    </message>
    <message>
        <source>Goes back to the system&apos;s temporary folder.</source>
        <translation>Vuelve a la carpeta temporal del sistema.</translation>
    </message>
    <message>
        <source>Key box file</source>
        <translation>Archivo de la caja de claves</translation>
    </message>
    <message>
        <source>The file that holds the key box of password notes.</source>
        <translation>El archivo que contiene la caja de claves con las notas de contraseñas.</translation>
    </message>
    <message>
        <source>Browse for the key box file</source>
        <translation>Buscar el archivo de la caja de claves</translation>
    </message>
    <message>
        <source>Chooses another key box file.</source>
        <translation>Elige otro archivo de caja de claves.</translation>
    </message>
    <message>
        <source>Back up the key box file</source>
        <translation>Hacer copia del archivo de la caja de claves</translation>
    </message>
    <message>
        <source>Copies the key box file to a new file; never over another one.</source>
        <translation>Copia el archivo de la caja de claves a un archivo nuevo, nunca encima de otro.</translation>
    </message>
    <message>
        <source>Asks the old key box password and a new one; the key box is rewritten when Ok closes the dialog.</source>
        <translation>Pide la contraseña anterior de la caja de claves y una nueva; la caja se reescribe cuando Aceptar cierra el diálogo.</translation>
    </message>
    <message>
        <source>&amp;Crush</source>
        <translation>&amp;Destruir</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>&amp;Omitir</translation>
    </message>
    <message>
        <source>&amp;Try Again</source>
        <translation>&amp;Reintentar</translation>
    </message>
    <message>
        <source>&amp;Discard</source>
        <translation>&amp;Descartar</translation>
    </message>
    <message>
        <source>Current step</source>
        <translation>Paso actual</translation>
    </message>
    <message>
        <source>Whole batch</source>
        <translation>Lote completo</translation>
    </message>
    <message>
        <source>Files of the batch</source>
        <translation>Archivos del lote</translation>
    </message>
    <message>
        <source>The file in work is selected.</source>
        <translation>El archivo en proceso está seleccionado.</translation>
    </message>
    <message>
        <source>Selected file</source>
        <translation>Archivo seleccionado</translation>
    </message>
    <message>
        <source>Last command</source>
        <translation>Última orden</translation>
    </message>
    <message>
        <source>Places</source>
        <translation>Lugares</translation>
    </message>
    <message>
        <source>Your home folder, the usual folders, the whole file system and the mounted volumes; choose one to list it.</source>
        <translation>Su carpeta personal, las carpetas habituales, todo el sistema de archivos y los volúmenes montados; elija uno para listarlo.</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Carpetas</translation>
    </message>
    <message>
        <source>The folder tree; the folder chosen here is listed in the file list.</source>
        <translation>El árbol de carpetas; la carpeta elegida aquí se muestra en la lista de archivos.</translation>
    </message>
    <message>
        <source>Folder path</source>
        <translation>Ruta de la carpeta</translation>
    </message>
    <message>
        <source>The folder shown; type a path and press Enter to go there.</source>
        <translation>La carpeta mostrada; escriba una ruta y pulse Intro para ir allí.</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Archivos</translation>
    </message>
    <message>
        <source>The files and folders of the chosen folder. Select files, then choose a command from the toolbar or from the context menu (Menu key or Shift+F10).</source>
        <translation>Los archivos y carpetas de la carpeta elegida. Seleccione archivos y elija una orden de la barra de herramientas o del menú contextual (tecla Menú o Mayús+F10).</translation>
    </message>
    <message>
        <source>Select a file first, Please</source>
        <translation>Seleccione primero un archivo, por favor</translation>
    </message>
    <message>
        <source>Plase set a password</source>
        <translation>Establezca una contraseña</translation>
    </message>
    <message>
        <source>Plase input file&apos;s password</source>
        <translation>Introduzca la contraseña del archivo</translation>
    </message>
    <message>
        <source>password:(Max length:16)</source>
        <translation>Contraseña (máx. 16):</translation>
    </message>
    <message>
        <source>Invoid Length , the length must between 1 and 16</source>
        <translation>Longitud no válida: debe estar entre 1 y 16</translation>
    </message>
    <message>
        <source>Password Error!</source>
        <translation>¡Contraseña incorrecta!</translation>
    </message>
    <message>
        <source>File format error, is not Kelvora V1.1 files!</source>
        <translation>Error de formato: ¡no es un archivo de Kelvora V1.1!</translation>
    </message>
    <message>
        <source>the file is damaged: its compressed data is cut short or corrupt; nothing was written</source>
        <translation>el archivo está dañado: sus datos comprimidos están cortados o corruptos; no se escribió nada</translation>
    </message>
    <message>
        <source>password Error !</source>
        <translation>¡Contraseña incorrecta!</translation>
    </message>
    <message>
        <source>Invoid name , the length must between 1 and 20</source>
        <translation>Nombre no válido: la longitud debe estar entre 1 y 20</translation>
    </message>
    <message>
        <source>exists name </source>
        <translation>el nombre ya existe </translation>
    </message>
    <message>
        <source>select a item before!</source>
        <translation>¡Seleccione antes un elemento!</translation>
    </message>
    <message>
        <source>Content is changed,not save?</source>
        <translation>El contenido ha cambiado, ¿continuar sin guardar?</translation>
    </message>
    <message>
        <source>delete this item,are you sure?</source>
        <translation>¿Eliminar este elemento, está seguro?</translation>
    </message>
    <message>
        <source>plase input password!</source>
        <translation>¡Introduzca la contraseña!</translation>
    </message>
    <message>
        <source>plase input old password!</source>
        <translation>¡Introduzca la contraseña anterior!</translation>
    </message>
    <message>
        <source>Old password Error !</source>
        <translation>¡Contraseña anterior incorrecta!</translation>
    </message>
    <message>
        <source>not same!</source>
        <translation>¡no coinciden!</translation>
    </message>
    <message>
        <source>Keybox file have no record, do not need reset</source>
        <translation>El archivo de la caja de claves no tiene registros: no hace falta restablecerlo</translation>
    </message>
    <message>
        <source>error,Key box file not exists</source>
        <translation>Error: el archivo de la caja de claves no existe</translation>
    </message>
    <message>
        <source>Keybox file not exists, please set first</source>
        <translation>El archivo de la caja de claves no existe; configúrelo primero</translation>
    </message>
    <message>
        <source>Input Password</source>
        <translation>Introducir contraseña</translation>
    </message>
    <message>
        <source>Initialize Password</source>
        <translation>Establecer contraseña</translation>
    </message>
    <message>
        <source>Initialize KEYBOX password</source>
        <translation>Establecer la contraseña de la caja de claves</translation>
    </message>
    <message>
        <source>Input password</source>
        <translation>Introducir contraseña</translation>
    </message>
    <message>
        <source>Input  password:</source>
        <translation>Contraseña:</translation>
    </message>
    <message>
        <source>Input old Password:</source>
        <translation>Contraseña anterior:</translation>
    </message>
    <message>
        <source>Input password again:</source>
        <translation>Repita la contraseña:</translation>
    </message>
    <message>
        <source>Delete file,are you sure? Can not be restored!</source>
        <translation>¿Eliminar el archivo, está seguro? ¡No se podrá recuperar!</translation>
    </message>
    <message>
        <source>going</source>
        <translation>en curso</translation>
    </message>
    <message>
        <source>Compressing...</source>
        <translation>Comprimiendo...</translation>
    </message>
    <message>
        <source>Encrypting...</source>
        <translation>Cifrando...</translation>
    </message>
    <message>
        <source>Decrypting...</source>
        <translation>Descifrando...</translation>
    </message>
    <message>
        <source>Decompressing...</source>
        <translation>Descomprimiendo...</translation>
    </message>
    <message>
        <source>delete Tempfile...</source>
        <translation>Eliminando el archivo temporal...</translation>
    </message>
    <message>
        <source>Backup failed: %1: %2</source>
        <translation>Falló la copia de seguridad: %1: %2</translation>
    </message>
    <message>
        <source>Backup failed: the file &quot;%1&quot; already exists.</source>
        <translation>Falló la copia de seguridad: el archivo «%1» ya existe.</translation>
    </message>
    <message>
        <source>cannot read &quot;%1&quot;</source>
        <translation>no se puede leer «%1»</translation>
    </message>
    <message>
        <source>cannot write to the folder &quot;%1&quot;</source>
        <translation>no se puede escribir en la carpeta «%1»</translation>
    </message>
    <message>
        <source>cannot write &quot;%1&quot;</source>
        <translation>no se puede escribir «%1»</translation>
    </message>
    <message>
        <source>cannot create &quot;%1&quot;</source>
        <translation>no se puede crear «%1»</translation>
    </message>
    <message>
        <source>lock the N folders too, each into one file?</source>
        <translation>¿bloquear también las N carpetas, cada una en un archivo?</translation>
    </message>
    <message>
        <source>Lock Folder</source>
        <translation>Bloquear carpeta</translation>
    </message>
    <message>
        <source>Crush Folder</source>
        <translation>Destruir carpeta</translation>
    </message>
    <message>
        <source>Some files in it have other names (hard links) that share their content and would lose it too, among them &quot;%1&quot;. Crush them anyway?</source>
        <translation>Algunos archivos que contiene tienen otros nombres (enlaces duros) que comparten su contenido y también lo perderían, entre ellos «%1». ¿Destruirlos de todos modos?</translation>
    </message>
</context>
<context>
    <name>NewPasswordPanel</name>
    <message>
        <source>very weak</source>
        <translation>muy débil</translation>
    </message>
    <message>
        <source>weak</source>
        <translation>débil</translation>
    </message>
    <message>
        <source>fair</source>
        <translation>aceptable</translation>
    </message>
    <message>
        <source>strong</source>
        <translation>fuerte</translation>
    </message>
    <message>
        <source>very strong</source>
        <translation>muy fuerte</translation>
    </message>
    <message>
        <source>Password strength</source>
        <translation>Fortaleza de la contraseña</translation>
    </message>
    <message>
        <source>&amp;Generate</source>
        <translation>&amp;Generar</translation>
    </message>
    <message>
        <source>Make a password from the system&apos;s randomness and put it in both fields</source>
        <translation>Crear una contraseña con la aleatoriedad del sistema y ponerla en ambos campos</translation>
    </message>
    <message>
        <source>Use &amp;Strong (Encryption 2) for these files</source>
        <translation>Usar &amp;Fuerte (cifrado 2) para estos archivos</translation>
    </message>
    <message>
        <source>Generated:</source>
        <translation>Generada:</translation>
    </message>
    <message>
        <source>Generated password</source>
        <translation>Contraseña generada</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copiar</translation>
    </message>
    <message>
        <source>Copy the password to the clipboard; it is cleared again after 30 seconds</source>
        <translation>Copiar la contraseña al portapapeles; se vacía de nuevo a los 30 segundos</translation>
    </message>
    <message>
        <source>Strength: nothing typed yet</source>
        <translation>Fortaleza: aún no se ha escrito nada</translation>
    </message>
    <message>
        <source>Strength: %1 (about %2 bits)</source>
        <translation>Fortaleza: %1 (unos %2 bits)</translation>
    </message>
    <message>
        <source>Weak for the classic format: it uses at most 16 bytes of the password and checks a guess so fast that billions can be tried a second.</source>
        <translation>Débil para el formato clásico: usa como mucho 16 bytes de la contraseña y comprueba cada intento tan rápido que se pueden probar miles de millones por segundo.</translation>
    </message>
    <message>
        <source>Strong (Encryption 2) takes long passwords and makes every guess slow.</source>
        <translation>Fuerte (cifrado 2) admite contraseñas largas y hace lento cada intento.</translation>
    </message>
    <message>
        <source>Press Generate for 16 random characters.</source>
        <translation>Pulse Generar para obtener 16 caracteres aleatorios.</translation>
    </message>
    <message>
        <source>Weak: a password this easy to guess protects little. Take a longer one, or press Generate.</source>
        <translation>Débil: una contraseña tan fácil de adivinar protege poco. Use una más larga o pulse Generar.</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>%1 files</source>
        <translation>%1 archivos</translation>
    </message>
    <message>
        <source>password:(Max length:%1)</source>
        <translation>Contraseña (máx. %1):</translation>
    </message>
    <message>
        <source>Confirm password:</source>
        <translation>Confirmar contraseña:</translation>
    </message>
    <message>
        <source>&amp;Show password</source>
        <translation>&amp;Mostrar contraseña</translation>
    </message>
    <message>
        <source>Too long: %1 bytes, at most %2.</source>
        <translation>Demasiado larga: %1 bytes, como máximo %2.</translation>
    </message>
    <message>
        <source>The two passwords differ.</source>
        <translation>Las dos contraseñas no coinciden.</translation>
    </message>
    <message>
        <source>1 to %1 bytes.</source>
        <translation>De 1 a %1 bytes.</translation>
    </message>
    <message>
        <source>Save the generated password in the key box as &quot;%1&quot;</source>
        <translation>Guardar la contraseña generada en la caja de claves como «%1»</translation>
    </message>
</context>
<context>
    <name>SettingsCommands</name>
    <message>
        <source>The key box password was not changed: the key box &quot;%1&quot; keeps its old password.
%2</source>
        <translation>La contraseña de la caja de claves no se cambió: la caja «%1» conserva su contraseña anterior.
%2</translation>
    </message>
</context>
<context>
    <name>TfrmBox</name>
    <message>
        <source>My Key Box</source>
        <translation>Mi caja de claves</translation>
    </message>
    <message>
        <source>My Password</source>
        <translation>Mi contraseña</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtro</translation>
    </message>
    <message>
        <source>Password List</source>
        <translation>Lista de contraseñas</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Añadir</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Copy the note to the clipboard; it is cleared again after 30 seconds</source>
        <translation>Copiar la nota al portapapeles; se vacía de nuevo a los 30 segundos</translation>
    </message>
    <message>
        <source>The item&apos;s text cannot be shown.
%1</source>
        <translation>No se puede mostrar el texto del elemento.
%1</translation>
    </message>
    <message>
        <source>Plase input item Name</source>
        <translation>Introduzca el nombre del elemento</translation>
    </message>
    <message>
        <source>Item Name:</source>
        <translation>Nombre del elemento:</translation>
    </message>
    <message>
        <source>The item cannot be added.
%1</source>
        <translation>No se puede añadir el elemento.
%1</translation>
    </message>
    <message>
        <source>The text cannot be saved: the key box file holds no item of that name.</source>
        <translation>No se puede guardar el texto: el archivo de la caja de claves no tiene ningún elemento con ese nombre.</translation>
    </message>
    <message>
        <source>The text cannot be saved.
%1</source>
        <translation>No se puede guardar el texto.
%1</translation>
    </message>
    <message>
        <source>The item cannot be deleted: the key box file holds no item of that name.</source>
        <translation>No se puede eliminar el elemento: el archivo de la caja de claves no tiene ningún elemento con ese nombre.</translation>
    </message>
    <message>
        <source>The item cannot be deleted.
%1</source>
        <translation>No se puede eliminar el elemento.
%1</translation>
    </message>
</context>
<context>
    <name>TfrmHelp</name>
    <message>
        <source>Help Info</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>Kelvora  v1.1</source>
        <translation>Kelvora  v1.1</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>1 file</source>
        <translation>1 archivo</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 archivos</translation>
    </message>
    <message>
        <source>Cancelled: </source>
        <translation>Cancelado: </translation>
    </message>
    <message>
        <source> locked</source>
        <translation> bloqueado(s)</translation>
    </message>
    <message>
        <source> unlocked</source>
        <translation> desbloqueado(s)</translation>
    </message>
    <message>
        <source>1 self-unlocking program made</source>
        <translation>1 programa autodesbloqueable creado</translation>
    </message>
    <message>
        <source>%1 self-unlocking programs made</source>
        <translation>%1 programas autodesbloqueables creados</translation>
    </message>
    <message>
        <source> crushed</source>
        <translation> destruido(s)</translation>
    </message>
    <message>
        <source>Stopped: </source>
        <translation>Detenido: </translation>
    </message>
    <message>
        <source>%1. Shortcut: %2.</source>
        <translation>%1. Atajo: %2.</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Órdenes</translation>
    </message>
    <message>
        <source>Key Box</source>
        <translation>Claves</translation>
    </message>
    <message>
        <source>Open the key box of password notes</source>
        <translation>Abrir la caja de claves con las notas de contraseñas</translation>
    </message>
    <message>
        <source>Lock File</source>
        <translation>Bloquear</translation>
    </message>
    <message>
        <source>Lock the selected files with a password</source>
        <translation>Bloquear los archivos seleccionados con una contraseña</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Desbloquear</translation>
    </message>
    <message>
        <source>Unlock the selected locked files</source>
        <translation>Desbloquear los archivos bloqueados seleccionados</translation>
    </message>
    <message>
        <source>Self Unlock</source>
        <translation>Autodesbloqueo</translation>
    </message>
    <message>
        <source>Make self-unlocking programs of the selected files</source>
        <translation>Crear programas autodesbloqueables de los archivos seleccionados</translation>
    </message>
    <message>
        <source>Crush File</source>
        <translation>Destruir</translation>
    </message>
    <message>
        <source>Overwrite the selected files three times and delete them</source>
        <translation>Sobrescribir tres veces los archivos seleccionados y eliminarlos</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>Re-read the file list</source>
        <translation>Volver a leer la lista de archivos</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Encryption, compression, temporary folder and key box settings</source>
        <translation>Ajustes de cifrado, compresión, carpeta temporal y caja de claves</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>About Kelvora and its manual</source>
        <translation>Acerca de Kelvora y su manual</translation>
    </message>
    <message>
        <source>Files are still being processed. Cancel the work and close Kelvora?</source>
        <translation>Todavía se están procesando archivos. ¿Cancelar el trabajo y cerrar Kelvora?</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Bloquear</translation>
    </message>
    <message>
        <source>Crush</source>
        <translation>Destruir</translation>
    </message>
    <message>
        <source>Open containing folder</source>
        <translation>Abrir la carpeta contenedora</translation>
    </message>
</context>
<context>
    <name>TfrmProcess</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Stop the work after the current block (Esc)</source>
        <translation>Detener el trabajo tras el bloque actual (Esc)</translation>
    </message>
    <message>
        <source>File 0 of %1</source>
        <translation>Archivo 0 de %1</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>Archivo %1 de %2</translation>
    </message>
    <message>
        <source>%1/s, %2 left</source>
        <translation>%1/s, quedan %2</translation>
    </message>
</context>
<context>
    <name>TfrmPwd</name>
    <message>
        <source>&amp;Show password</source>
        <translation>&amp;Mostrar contraseña</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>TfrmSeting</name>
    <message>
        <source>Options</source>
        <translation>Opciones</translation>
    </message>
    <message>
        <source>Common</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Cifrado</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ninguno</translation>
    </message>
    <message>
        <source>Strong (Kelvora 2 only)</source>
        <translation>Fuerte (solo Kelvora 2)</translation>
    </message>
    <message>
        <source>Argon2id and ChaCha20-Poly1305, passwords up to 1024 bytes, tampering detected.
Only Kelvora 2 can open such files and programs; older versions refuse them.</source>
        <translation>Argon2id y ChaCha20-Poly1305, contraseñas de hasta 1024 bytes, detecta manipulaciones.
Solo Kelvora 2 puede abrir estos archivos y programas; las versiones anteriores los rechazan.</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>Compresión</translation>
    </message>
    <message>
        <source>Fastest</source>
        <translation>La más rápida</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Predeterminada</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Máxima</translation>
    </message>
    <message>
        <source>Temporary file folder</source>
        <translation>Carpeta de archivos temporales</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Examinar...</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Restablecer</translation>
    </message>
    <message>
        <source>Key Box File</source>
        <translation>Archivo de la caja de claves</translation>
    </message>
    <message>
        <source>Backup...</source>
        <translation>Copia de seguridad...</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Otros</translation>
    </message>
    <message>
        <source>Delete original file after extracting</source>
        <translation>Eliminar el archivo original tras extraer</translation>
    </message>
    <message>
        <source>Reset key box password...</source>
        <translation>Cambiar la contraseña de la caja de claves...</translation>
    </message>
    <message>
        <source>Self-unlocking programs</source>
        <translation>Programas autodesbloqueables</translation>
    </message>
    <message>
        <source>Make programs for:</source>
        <translation>Crear programas para:</translation>
    </message>
    <message>
        <source>Linux (.run)</source>
        <translation>Linux (.run)</translation>
    </message>
    <message>
        <source>Windows (.exe)</source>
        <translation>Windows (.exe)</translation>
    </message>
    <message>
        <source>The settings could not be saved.
%1</source>
        <translation>No se pudieron guardar los ajustes.
%1</translation>
    </message>
    <message>
        <source>The key box file could not be read.
%1</source>
        <translation>No se pudo leer el archivo de la caja de claves.
%1</translation>
    </message>
    <message>
        <source>This key box is a strong key box already.</source>
        <translation>Esta caja de claves ya es una caja reforzada.</translation>
    </message>
    <message>
        <source>Checking it turns this key box into a strong one, after asking its password.</source>
        <translation>Al marcarla, esta caja de claves se convierte en una reforzada, tras pedir su contraseña.</translation>
    </message>
    <message>
        <source>A new key box is made strong.</source>
        <translation>Una caja de claves nueva se crea reforzada.</translation>
    </message>
    <message>
        <source>Make the key box strong</source>
        <translation>Reforzar la caja de claves</translation>
    </message>
    <message>
        <source>The key box could not be made strong.
%1</source>
        <translation>No se pudo reforzar la caja de claves.
%1</translation>
    </message>
    <message>
        <source>The key box is a strong key box now. Notes kept: %1</source>
        <translation>La caja de claves ahora es una caja reforzada. Notas conservadas: %1</translation>
    </message>
    <message>
        <source>Strong key box</source>
        <translation>Caja de claves reforzada</translation>
    </message>
    <message>
        <source>Every note, names included, is encrypted with a key made from the password by Argon2id. Slower to open; older Kelvora versions cannot open it.</source>
        <translation>Cada nota, incluidos los nombres, se cifra con una clave obtenida de la contraseña mediante Argon2id. Tarda más en abrirse; las versiones anteriores de Kelvora no pueden abrirla.</translation>
    </message>
</context>
</TS>
