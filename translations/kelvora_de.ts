<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BatchSession</name>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
    <message>
        <source>Could not lock &quot;%1&quot;:
%2</source>
        <translation>„%1“ konnte nicht gesperrt werden:
%2</translation>
    </message>
    <message>
        <source>Could not unlock &quot;%1&quot;:
%2</source>
        <translation>„%1“ konnte nicht entsperrt werden:
%2</translation>
    </message>
    <message>
        <source>Could not make a self-unlocking program of &quot;%1&quot;:
%2</source>
        <translation>Aus „%1“ konnte kein selbstentsperrendes Programm erstellt werden:
%2</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>... and %1 more</source>
        <translation>... und %1 weitere</translation>
    </message>
    <message>
        <source>%1 files:
%2</source>
        <translation>%1 Dateien:
%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; already exists in &quot;%2&quot;.</source>
        <translation>„%1“ existiert bereits in „%2“.</translation>
    </message>
    <message>
        <source>Overwrite it, keep both files (the new one gets a numbered name), or skip this file?</source>
        <translation>Überschreiben, beide Dateien behalten (die neue erhält einen nummerierten Namen) oder diese Datei überspringen?</translation>
    </message>
    <message>
        <source>&amp;Overwrite</source>
        <translation>Ü&amp;berschreiben</translation>
    </message>
    <message>
        <source>&amp;Keep both</source>
        <translation>&amp;Beide behalten</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>Ü&amp;berspringen</translation>
    </message>
    <message>
        <source>&amp;Apply to all remaining files</source>
        <translation>Für &amp;alle übrigen Dateien übernehmen</translation>
    </message>
</context>
<context>
    <name>FileBrowser</name>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Persönlicher Ordner</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Schreibtisch</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Dokumente</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>File System</source>
        <translation>Dateisystem</translation>
    </message>
</context>
<context>
    <name>FolderCommands</name>
    <message>
        <source>... and %1 more</source>
        <translation>... und %1 weitere</translation>
    </message>
    <message>
        <source>Some items of the folders were left out or changed on their way:

</source>
        <translation>Einige Einträge der Ordner wurden ausgelassen oder unterwegs verändert:

</translation>
    </message>
</context>
<context>
    <name>KeyBoxOpening</name>
    <message>
        <source>The key box file &quot;%1&quot; is damaged: some of its records cannot be read whole, and what they hold may be missing.</source>
        <translation>Die Schlüsselbox-Datei „%1“ ist beschädigt: Einige ihrer Einträge lassen sich nicht vollständig lesen, ihr Inhalt fehlt womöglich.</translation>
    </message>
    <message>
        <source>The key box cannot be opened.
%1</source>
        <translation>Die Schlüsselbox kann nicht geöffnet werden.
%1</translation>
    </message>
    <message>
        <source>The password cannot be saved in the key box.
%1</source>
        <translation>Das Passwort kann nicht in der Schlüsselbox gespeichert werden.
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
        <translation>Datei nicht gefunden</translation>
    </message>
    <message>
        <source>Help file not exists</source>
        <translation>Die Hilfedatei existiert nicht</translation>
    </message>
    <message>
        <source>Path Error,Temporary directory does not exist!</source>
        <translation>Pfadfehler: Der temporäre Ordner existiert nicht!</translation>
    </message>
    <message>
        <source>Backup to the file: </source>
        <translation>Gesichert in die Datei: </translation>
    </message>
    <message>
        <source>Select a target directory</source>
        <translation>Zielordner auswählen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be read: %2.</source>
        <translation>Der Ordner „%1“ kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>Reading the folder...</source>
        <translation>Ordner wird gelesen...</translation>
    </message>
    <message>
        <source>There is no folder &quot;%1&quot;. Correct the path and press Enter, or Esc.</source>
        <translation>Es gibt keinen Ordner „%1“. Pfad korrigieren und Eingabe drücken, oder Esc.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a folder. Correct the path and press Enter, or Esc.</source>
        <translation>„%1“ ist kein Ordner. Pfad korrigieren und Eingabe drücken, oder Esc.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be a file name.</source>
        <translation>„%1“ kann kein Dateiname sein.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be renamed to &quot;%2&quot;: %3.</source>
        <translation>„%1“ konnte nicht in „%2“ umbenannt werden: %3.</translation>
    </message>
    <message>
        <source>a file of that name exists already</source>
        <translation>eine Datei dieses Namens existiert bereits</translation>
    </message>
    <message>
        <source>Checking the password...</source>
        <translation>Passwort wird geprüft...</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>The password of %1, 1 to %2 bytes.</source>
        <translation>Das Passwort für %1, 1 bis %2 Bytes.</translation>
    </message>
    <message>
        <source>Confirm password</source>
        <translation>Passwort bestätigen</translation>
    </message>
    <message>
        <source>The same password again, so that a typing error cannot lock files under a password nobody knows.</source>
        <translation>Dasselbe Passwort noch einmal, damit ein Tippfehler keine Dateien unter einem Passwort sperrt, das niemand kennt.</translation>
    </message>
    <message>
        <source>Shows the typed password in clear text.</source>
        <translation>Zeigt das eingegebene Passwort im Klartext.</translation>
    </message>
    <message>
        <source>Could not read &quot;%1&quot;:
%2</source>
        <translation>„%1“ konnte nicht gelesen werden:
%2</translation>
    </message>
    <message>
        <source>Encryption is &quot;None&quot; in Settings: the content will be stored WITHOUT encryption. Anyone can read it from the locked file; the password is only asked by Kelvora when unlocking.</source>
        <translation>Die Verschlüsselung steht in den Einstellungen auf „Keine“: Der Inhalt wird OHNE Verschlüsselung gespeichert. Jeder kann ihn aus der gesperrten Datei lesen; das Passwort fragt nur Kelvora beim Entsperren ab.</translation>
    </message>
    <message>
        <source>This file&apos;s content is stored without encryption: the password is only asked by Kelvora.</source>
        <translation>Der Inhalt dieser Datei ist unverschlüsselt gespeichert: Das Passwort fragt nur Kelvora ab.</translation>
    </message>
    <message>
        <source>%1, stored without encryption (Encryption &quot;None&quot;)</source>
        <translation>%1, unverschlüsselt gespeichert (Verschlüsselung „Keine“)</translation>
    </message>
    <message>
        <source>the overwriting of &quot;%1&quot; was cut short at %2 % and the file deleted</source>
        <translation>das Überschreiben von „%1“ wurde bei %2 % abgebrochen und die Datei gelöscht</translation>
    </message>
    <message>
        <source>%1 before it crushed in full</source>
        <translation>%1 zuvor vollständig zerstört</translation>
    </message>
    <message>
        <source>%1 after it crushed in full</source>
        <translation>%1 danach vollständig zerstört</translation>
    </message>
    <message>
        <source>%1 after it left alone</source>
        <translation>%1 danach unberührt gelassen</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has %2 other name(s) (hard links) that share its content and would lose it too. Crush it anyway?</source>
        <translation>„%1“ hat %2 weitere(n) Namen (harte Verknüpfungen), die seinen Inhalt teilen und ihn ebenfalls verlieren würden. Trotzdem zerstören?</translation>
    </message>
    <message>
        <source>Overwriting: pass %1 of %2</source>
        <translation>Überschreiben: Durchgang %1 von %2</translation>
    </message>
    <message>
        <source>Old password</source>
        <translation>Altes Passwort</translation>
    </message>
    <message>
        <source>Password again</source>
        <translation>Passwort wiederholen</translation>
    </message>
    <message>
        <source>The key box password, 1 to 16 bytes.</source>
        <translation>Das Passwort der Schlüsselbox, 1 bis 16 Bytes.</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Lists only the items whose names hold this text.</source>
        <translation>Zeigt nur die Einträge, deren Name diesen Text enthält.</translation>
    </message>
    <message>
        <source>Items</source>
        <translation>Einträge</translation>
    </message>
    <message>
        <source>The names of the notes in the key box; choose one to show its text.</source>
        <translation>Die Namen der Notizen in der Schlüsselbox; einen auswählen, um seinen Text zu zeigen.</translation>
    </message>
    <message>
        <source>Note text</source>
        <translation>Notiztext</translation>
    </message>
    <message>
        <source>The text of the chosen item, at most 100 bytes; Save stores it.</source>
        <translation>Der Text des gewählten Eintrags, höchstens 100 Bytes; Speichern legt ihn ab.</translation>
    </message>
    <message>
        <source>The text is hidden. Tick &quot;Show text&quot; to see it.</source>
        <translation>Der Text ist verborgen. „Text zeigen“ ankreuzen, um ihn zu sehen.</translation>
    </message>
    <message>
        <source>Show &amp;text</source>
        <translation>&amp;Text zeigen</translation>
    </message>
    <message>
        <source>Shows or hides the note&apos;s text, for example while the screen is shared.</source>
        <translation>Zeigt oder verbirgt den Text der Notiz, etwa während der Bildschirm geteilt wird.</translation>
    </message>
    <message>
        <source>Adds a new item and asks its name.</source>
        <translation>Fügt einen neuen Eintrag hinzu und fragt nach seinem Namen.</translation>
    </message>
    <message>
        <source>Deletes the chosen item, after asking.</source>
        <translation>Löscht den gewählten Eintrag nach einer Rückfrage.</translation>
    </message>
    <message>
        <source>Stores the note&apos;s text in the key box file.</source>
        <translation>Speichert den Text der Notiz in der Schlüsselbox-Datei.</translation>
    </message>
    <message>
        <source>Home page</source>
        <translation>Webseite</translation>
    </message>
    <message>
        <source>Opens the user manual in the web browser, or in a window of its own when no browser answers.</source>
        <translation>Öffnet das Handbuch im Webbrowser, oder in einem eigenen Fenster, wenn kein Browser antwortet.</translation>
    </message>
    <message>
        <source>Kelvora manual</source>
        <translation>Kelvora-Handbuch</translation>
    </message>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; &amp;Zurück</translation>
    </message>
    <message>
        <source>&amp;Forward &gt;</source>
        <translation>&amp;Vor &gt;</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Inhalt</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Locked files keep their content unencrypted; anyone can read it with other tools.</source>
        <translation>Gesperrte Dateien behalten ihren Inhalt unverschlüsselt; jeder kann ihn mit anderen Werkzeugen lesen.</translation>
    </message>
    <message>
        <source>AES-128, the format every Kelvora opens (the default).</source>
        <translation>AES-128, das Format, das jedes Kelvora öffnet (Standard).</translation>
    </message>
    <message>
        <source>Argon2id and ChaCha20-Poly1305, passwords up to 1024 bytes, tampering detected; only Kelvora 2 opens it.</source>
        <translation>Argon2id und ChaCha20-Poly1305, Passwörter bis 1024 Bytes, Manipulation wird erkannt; nur Kelvora 2 öffnet es.</translation>
    </message>
    <message>
        <source>Temporary file folder</source>
        <translation>Ordner für temporäre Dateien</translation>
    </message>
    <message>
        <source>Where compressed copies are made while files are locked.</source>
        <translation>Wo beim Sperren komprimierte Kopien entstehen.</translation>
    </message>
    <message>
        <source>Browse for the temporary file folder</source>
        <translation>Ordner für temporäre Dateien suchen</translation>
    </message>
    <message>
        <source>Chooses another temporary file folder.</source>
        <translation>Wählt einen anderen Ordner für temporäre Dateien.</translation>
    </message>
    <message>
        <source>Reset the temporary file folder</source>
        <translation>Ordner für temporäre Dateien zurücksetzen</translation>
    </message>
    <message>
        <source>Goes back to the system&apos;s temporary folder.</source>
        <translation>Kehrt zum temporären Ordner des Systems zurück.</translation>
    </message>
    <message>
        <source>Key box file</source>
        <translation>Schlüsselbox-Datei</translation>
    </message>
    <message>
        <source>The file that holds the key box of password notes.</source>
        <translation>Die Datei, die die Schlüsselbox mit den Passwortnotizen enthält.</translation>
    </message>
    <message>
        <source>Browse for the key box file</source>
        <translation>Schlüsselbox-Datei suchen</translation>
    </message>
    <message>
        <source>Chooses another key box file.</source>
        <translation>Wählt eine andere Schlüsselbox-Datei.</translation>
    </message>
    <message>
        <source>Back up the key box file</source>
        <translation>Schlüsselbox-Datei sichern</translation>
    </message>
    <message>
        <source>Copies the key box file to a new file; never over another one.</source>
        <translation>Kopiert die Schlüsselbox-Datei in eine neue Datei, nie über eine andere.</translation>
    </message>
    <message>
        <source>Asks the old key box password and a new one; the key box is rewritten when Ok closes the dialog.</source>
        <translation>Fragt das alte und ein neues Passwort der Schlüsselbox ab; die Schlüsselbox wird neu geschrieben, wenn OK den Dialog schließt.</translation>
    </message>
    <message>
        <source>&amp;Crush</source>
        <translation>&amp;Zerstören</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>Ü&amp;berspringen</translation>
    </message>
    <message>
        <source>&amp;Try Again</source>
        <translation>&amp;Erneut versuchen</translation>
    </message>
    <message>
        <source>&amp;Discard</source>
        <translation>&amp;Verwerfen</translation>
    </message>
    <message>
        <source>Current step</source>
        <translation>Aktueller Schritt</translation>
    </message>
    <message>
        <source>Whole batch</source>
        <translation>Gesamter Stapel</translation>
    </message>
    <message>
        <source>Files of the batch</source>
        <translation>Dateien des Stapels</translation>
    </message>
    <message>
        <source>The file in work is selected.</source>
        <translation>Die Datei in Arbeit ist ausgewählt.</translation>
    </message>
    <message>
        <source>Selected file</source>
        <translation>Ausgewählte Datei</translation>
    </message>
    <message>
        <source>Last command</source>
        <translation>Letzter Befehl</translation>
    </message>
    <message>
        <source>Places</source>
        <translation>Orte</translation>
    </message>
    <message>
        <source>Your home folder, the usual folders, the whole file system and the mounted volumes; choose one to list it.</source>
        <translation>Ihr persönlicher Ordner, die üblichen Ordner, das ganze Dateisystem und die eingehängten Datenträger; einen wählen, um ihn aufzulisten.</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>The folder tree; the folder chosen here is listed in the file list.</source>
        <translation>Der Ordnerbaum; der hier gewählte Ordner wird in der Dateiliste gezeigt.</translation>
    </message>
    <message>
        <source>Folder path</source>
        <translation>Ordnerpfad</translation>
    </message>
    <message>
        <source>The folder shown; type a path and press Enter to go there.</source>
        <translation>Der gezeigte Ordner; einen Pfad eingeben und Eingabe drücken, um dorthin zu gehen.</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>The files and folders of the chosen folder. Select files, then choose a command from the toolbar or from the context menu (Menu key or Shift+F10).</source>
        <translation>Die Dateien und Ordner des gewählten Ordners. Dateien auswählen, dann einen Befehl in der Werkzeugleiste oder im Kontextmenü wählen (Menütaste oder Umschalt+F10).</translation>
    </message>
    <message>
        <source>Select a file first, Please</source>
        <translation>Bitte zuerst eine Datei auswählen</translation>
    </message>
    <message>
        <source>Plase set a password</source>
        <translation>Bitte ein Passwort festlegen</translation>
    </message>
    <message>
        <source>Plase input file&apos;s password</source>
        <translation>Bitte das Passwort der Datei eingeben</translation>
    </message>
    <message>
        <source>password:(Max length:16)</source>
        <translation>Passwort (max. 16):</translation>
    </message>
    <message>
        <source>Invoid Length , the length must between 1 and 16</source>
        <translation>Ungültige Länge, sie muss zwischen 1 und 16 liegen</translation>
    </message>
    <message>
        <source>Password Error!</source>
        <translation>Passwort falsch!</translation>
    </message>
    <message>
        <source>File format error, is not Kelvora V1.1 files!</source>
        <translation>Dateiformatfehler: keine Kelvora-V1.1-Datei!</translation>
    </message>
    <message>
        <source>the file is damaged: its compressed data is cut short or corrupt; nothing was written</source>
        <translation>die Datei ist beschädigt: Ihre komprimierten Daten sind abgeschnitten oder fehlerhaft; es wurde nichts geschrieben</translation>
    </message>
    <message>
        <source>password Error !</source>
        <translation>Passwort falsch!</translation>
    </message>
    <message>
        <source>Invoid name , the length must between 1 and 20</source>
        <translation>Ungültiger Name, die Länge muss zwischen 1 und 20 liegen</translation>
    </message>
    <message>
        <source>exists name </source>
        <translation>Name existiert bereits </translation>
    </message>
    <message>
        <source>select a item before!</source>
        <translation>Bitte zuerst einen Eintrag auswählen!</translation>
    </message>
    <message>
        <source>Content is changed,not save?</source>
        <translation>Der Inhalt wurde geändert – ohne Speichern fortfahren?</translation>
    </message>
    <message>
        <source>delete this item,are you sure?</source>
        <translation>Diesen Eintrag wirklich löschen?</translation>
    </message>
    <message>
        <source>plase input password!</source>
        <translation>Bitte das Passwort eingeben!</translation>
    </message>
    <message>
        <source>plase input old password!</source>
        <translation>Bitte das alte Passwort eingeben!</translation>
    </message>
    <message>
        <source>Old password Error !</source>
        <translation>Altes Passwort falsch!</translation>
    </message>
    <message>
        <source>not same!</source>
        <translation>nicht gleich!</translation>
    </message>
    <message>
        <source>Keybox file have no record, do not need reset</source>
        <translation>Die Schlüsselbox-Datei enthält keine Einträge, ein Zurücksetzen ist nicht nötig</translation>
    </message>
    <message>
        <source>error,Key box file not exists</source>
        <translation>Fehler: Die Schlüsselbox-Datei existiert nicht</translation>
    </message>
    <message>
        <source>Keybox file not exists, please set first</source>
        <translation>Die Schlüsselbox-Datei existiert nicht, bitte zuerst festlegen</translation>
    </message>
    <message>
        <source>Input Password</source>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <source>Initialize Password</source>
        <translation>Passwort festlegen</translation>
    </message>
    <message>
        <source>Initialize KEYBOX password</source>
        <translation>Passwort der Schlüsselbox festlegen</translation>
    </message>
    <message>
        <source>Input password</source>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <source>Input  password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Input old Password:</source>
        <translation>Altes Passwort:</translation>
    </message>
    <message>
        <source>Input password again:</source>
        <translation>Passwort wiederholen:</translation>
    </message>
    <message>
        <source>Delete file,are you sure? Can not be restored!</source>
        <translation>Datei wirklich löschen? Sie kann nicht wiederhergestellt werden!</translation>
    </message>
    <message>
        <source>going</source>
        <translation>läuft</translation>
    </message>
    <message>
        <source>Compressing...</source>
        <translation>Komprimieren...</translation>
    </message>
    <message>
        <source>Encrypting...</source>
        <translation>Verschlüsseln...</translation>
    </message>
    <message>
        <source>Decrypting...</source>
        <translation>Entschlüsseln...</translation>
    </message>
    <message>
        <source>Decompressing...</source>
        <translation>Entpacken...</translation>
    </message>
    <message>
        <source>delete Tempfile...</source>
        <translation>Temporäre Datei löschen...</translation>
    </message>
    <message>
        <source>Backup failed: %1: %2</source>
        <translation>Sicherung fehlgeschlagen: %1: %2</translation>
    </message>
    <message>
        <source>Backup failed: the file &quot;%1&quot; already exists.</source>
        <translation>Sicherung fehlgeschlagen: Die Datei „%1“ existiert bereits.</translation>
    </message>
    <message>
        <source>cannot read &quot;%1&quot;</source>
        <translation>„%1“ kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>cannot write to the folder &quot;%1&quot;</source>
        <translation>in den Ordner „%1“ kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>cannot write &quot;%1&quot;</source>
        <translation>„%1“ kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>cannot create &quot;%1&quot;</source>
        <translation>„%1“ kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>lock the N folders too, each into one file?</source>
        <translation>die N Ordner auch sperren, jeden in eine Datei?</translation>
    </message>
    <message>
        <source>Lock Folder</source>
        <translation>Ordner sperren</translation>
    </message>
    <message>
        <source>Crush Folder</source>
        <translation>Ordner zerstören</translation>
    </message>
    <message>
        <source>Some files in it have other names (hard links) that share their content and would lose it too, among them &quot;%1&quot;. Crush them anyway?</source>
        <translation>Einige Dateien darin haben weitere Namen (harte Verknüpfungen), die ihren Inhalt teilen und ihn ebenfalls verlieren würden, darunter „%1“. Trotzdem zerstören?</translation>
    </message>
</context>
<context>
    <name>NewPasswordPanel</name>
    <message>
        <source>very weak</source>
        <translation>sehr schwach</translation>
    </message>
    <message>
        <source>weak</source>
        <translation>schwach</translation>
    </message>
    <message>
        <source>fair</source>
        <translation>mittel</translation>
    </message>
    <message>
        <source>strong</source>
        <translation>stark</translation>
    </message>
    <message>
        <source>very strong</source>
        <translation>sehr stark</translation>
    </message>
    <message>
        <source>Password strength</source>
        <translation>Passwortstärke</translation>
    </message>
    <message>
        <source>&amp;Generate</source>
        <translation>&amp;Erzeugen</translation>
    </message>
    <message>
        <source>Make a password from the system&apos;s randomness and put it in both fields</source>
        <translation>Ein Passwort aus dem Zufall des Systems erzeugen und in beide Felder eintragen</translation>
    </message>
    <message>
        <source>Use &amp;Strong (Encryption 2) for these files</source>
        <translation>&amp;Stark (Verschlüsselung 2) für diese Dateien verwenden</translation>
    </message>
    <message>
        <source>Generated:</source>
        <translation>Erzeugt:</translation>
    </message>
    <message>
        <source>Generated password</source>
        <translation>Erzeugtes Passwort</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Copy the password to the clipboard; it is cleared again after 30 seconds</source>
        <translation>Das Passwort in die Zwischenablage kopieren; sie wird nach 30 Sekunden wieder geleert</translation>
    </message>
    <message>
        <source>Strength: nothing typed yet</source>
        <translation>Stärke: noch nichts eingegeben</translation>
    </message>
    <message>
        <source>Strength: %1 (about %2 bits)</source>
        <translation>Stärke: %1 (etwa %2 Bit)</translation>
    </message>
    <message>
        <source>Weak for the classic format: it uses at most 16 bytes of the password and checks a guess so fast that billions can be tried a second.</source>
        <translation>Schwach für das klassische Format: Es nutzt höchstens 16 Bytes des Passworts und prüft einen Versuch so schnell, dass Milliarden pro Sekunde möglich sind.</translation>
    </message>
    <message>
        <source>Strong (Encryption 2) takes long passwords and makes every guess slow.</source>
        <translation>Stark (Verschlüsselung 2) nimmt lange Passwörter und macht jeden Versuch langsam.</translation>
    </message>
    <message>
        <source>Press Generate for 16 random characters.</source>
        <translation>Mit „Erzeugen“ erhalten Sie 16 zufällige Zeichen.</translation>
    </message>
    <message>
        <source>Weak: a password this easy to guess protects little. Take a longer one, or press Generate.</source>
        <translation>Schwach: Ein so leicht zu erratendes Passwort schützt wenig. Nehmen Sie ein längeres oder drücken Sie „Erzeugen“.</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>%1 files</source>
        <translation>%1 Dateien</translation>
    </message>
    <message>
        <source>password:(Max length:%1)</source>
        <translation>Passwort (max. %1):</translation>
    </message>
    <message>
        <source>Confirm password:</source>
        <translation>Passwort bestätigen:</translation>
    </message>
    <message>
        <source>&amp;Show password</source>
        <translation>Passwort &amp;zeigen</translation>
    </message>
    <message>
        <source>Too long: %1 bytes, at most %2.</source>
        <translation>Zu lang: %1 Bytes, höchstens %2.</translation>
    </message>
    <message>
        <source>The two passwords differ.</source>
        <translation>Die beiden Passwörter unterscheiden sich.</translation>
    </message>
    <message>
        <source>1 to %1 bytes.</source>
        <translation>1 bis %1 Bytes.</translation>
    </message>
    <message>
        <source>Save the generated password in the key box as &quot;%1&quot;</source>
        <translation>Das erzeugte Passwort in der Schlüsselbox als „%1“ speichern</translation>
    </message>
</context>
<context>
    <name>SettingsCommands</name>
    <message>
        <source>The key box password was not changed: the key box &quot;%1&quot; keeps its old password.
%2</source>
        <translation>Das Passwort der Schlüsselbox wurde nicht geändert: Die Schlüsselbox „%1“ behält ihr altes Passwort.
%2</translation>
    </message>
</context>
<context>
    <name>TfrmBox</name>
    <message>
        <source>My Key Box</source>
        <translation>Meine Schlüsselbox</translation>
    </message>
    <message>
        <source>My Password</source>
        <translation>Mein Passwort</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Password List</source>
        <translation>Passwortliste</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Copy the note to the clipboard; it is cleared again after 30 seconds</source>
        <translation>Die Notiz in die Zwischenablage kopieren; sie wird nach 30 Sekunden wieder geleert</translation>
    </message>
    <message>
        <source>The item&apos;s text cannot be shown.
%1</source>
        <translation>Der Text des Eintrags kann nicht gezeigt werden.
%1</translation>
    </message>
    <message>
        <source>Plase input item Name</source>
        <translation>Bitte den Namen des Eintrags eingeben</translation>
    </message>
    <message>
        <source>Item Name:</source>
        <translation>Name des Eintrags:</translation>
    </message>
    <message>
        <source>The item cannot be added.
%1</source>
        <translation>Der Eintrag kann nicht hinzugefügt werden.
%1</translation>
    </message>
    <message>
        <source>The text cannot be saved: the key box file holds no item of that name.</source>
        <translation>Der Text kann nicht gespeichert werden: Die Schlüsselbox-Datei enthält keinen Eintrag dieses Namens.</translation>
    </message>
    <message>
        <source>The text cannot be saved.
%1</source>
        <translation>Der Text kann nicht gespeichert werden.
%1</translation>
    </message>
    <message>
        <source>The item cannot be deleted: the key box file holds no item of that name.</source>
        <translation>Der Eintrag kann nicht gelöscht werden: Die Schlüsselbox-Datei enthält keinen Eintrag dieses Namens.</translation>
    </message>
    <message>
        <source>The item cannot be deleted.
%1</source>
        <translation>Der Eintrag kann nicht gelöscht werden.
%1</translation>
    </message>
</context>
<context>
    <name>TfrmHelp</name>
    <message>
        <source>Help Info</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Kelvora  v1.1</source>
        <translation>Kelvora  v1.1</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>1 file</source>
        <translation>1 Datei</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 Dateien</translation>
    </message>
    <message>
        <source>Cancelled: </source>
        <translation>Abgebrochen: </translation>
    </message>
    <message>
        <source> locked</source>
        <translation> gesperrt</translation>
    </message>
    <message>
        <source> unlocked</source>
        <translation> entsperrt</translation>
    </message>
    <message>
        <source>1 self-unlocking program made</source>
        <translation>1 selbstentsperrendes Programm erstellt</translation>
    </message>
    <message>
        <source>%1 self-unlocking programs made</source>
        <translation>%1 selbstentsperrende Programme erstellt</translation>
    </message>
    <message>
        <source> crushed</source>
        <translation> zerstört</translation>
    </message>
    <message>
        <source>Stopped: </source>
        <translation>Angehalten: </translation>
    </message>
    <message>
        <source>%1. Shortcut: %2.</source>
        <translation>%1. Tastenkürzel: %2.</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Befehle</translation>
    </message>
    <message>
        <source>Key Box</source>
        <translation>Schlüsselbox</translation>
    </message>
    <message>
        <source>Open the key box of password notes</source>
        <translation>Die Schlüsselbox mit den Passwortnotizen öffnen</translation>
    </message>
    <message>
        <source>Lock File</source>
        <translation>Sperren</translation>
    </message>
    <message>
        <source>Lock the selected files with a password</source>
        <translation>Die ausgewählten Dateien mit einem Passwort sperren</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>Unlock the selected locked files</source>
        <translation>Die ausgewählten gesperrten Dateien entsperren</translation>
    </message>
    <message>
        <source>Self Unlock</source>
        <translation>Selbstentsperrend</translation>
    </message>
    <message>
        <source>Make self-unlocking programs of the selected files</source>
        <translation>Selbstentsperrende Programme aus den ausgewählten Dateien erstellen</translation>
    </message>
    <message>
        <source>Crush File</source>
        <translation>Zerstören</translation>
    </message>
    <message>
        <source>Overwrite the selected files three times and delete them</source>
        <translation>Die ausgewählten Dateien dreimal überschreiben und löschen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Re-read the file list</source>
        <translation>Die Dateiliste neu einlesen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Encryption, compression, temporary folder and key box settings</source>
        <translation>Einstellungen zu Verschlüsselung, Komprimierung, temporärem Ordner und Schlüsselbox</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>About Kelvora and its manual</source>
        <translation>Über Kelvora und sein Handbuch</translation>
    </message>
    <message>
        <source>Files are still being processed. Cancel the work and close Kelvora?</source>
        <translation>Es werden noch Dateien bearbeitet. Die Arbeit abbrechen und Kelvora schließen?</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Sperren</translation>
    </message>
    <message>
        <source>Crush</source>
        <translation>Zerstören</translation>
    </message>
    <message>
        <source>Open containing folder</source>
        <translation>Enthaltenden Ordner öffnen</translation>
    </message>
</context>
<context>
    <name>TfrmProcess</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stop the work after the current block (Esc)</source>
        <translation>Die Arbeit nach dem aktuellen Block anhalten (Esc)</translation>
    </message>
    <message>
        <source>File 0 of %1</source>
        <translation>Datei 0 von %1</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>Datei %1 von %2</translation>
    </message>
    <message>
        <source>%1/s, %2 left</source>
        <translation>%1/s, noch %2</translation>
    </message>
</context>
<context>
    <name>TfrmPwd</name>
    <message>
        <source>&amp;Show password</source>
        <translation>Passwort &amp;zeigen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TfrmSeting</name>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Common</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Verschlüsselung</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Strong (Kelvora 2 only)</source>
        <translation>Stark (nur Kelvora 2)</translation>
    </message>
    <message>
        <source>Argon2id and ChaCha20-Poly1305, passwords up to 1024 bytes, tampering detected.
Only Kelvora 2 can open such files and programs; older versions refuse them.</source>
        <translation>Argon2id und ChaCha20-Poly1305, Passwörter bis 1024 Bytes, Manipulation wird erkannt.
Nur Kelvora 2 kann solche Dateien und Programme öffnen; ältere Versionen lehnen sie ab.</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>Komprimierung</translation>
    </message>
    <message>
        <source>Fastest</source>
        <translation>Schnellste</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Maximal</translation>
    </message>
    <message>
        <source>Temporary file folder</source>
        <translation>Ordner für temporäre Dateien</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Key Box File</source>
        <translation>Schlüsselbox-Datei</translation>
    </message>
    <message>
        <source>Backup...</source>
        <translation>Sichern...</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Sonstiges</translation>
    </message>
    <message>
        <source>Delete original file after extracting</source>
        <translation>Originaldatei nach dem Entpacken löschen</translation>
    </message>
    <message>
        <source>Reset key box password...</source>
        <translation>Passwort der Schlüsselbox ändern...</translation>
    </message>
    <message>
        <source>Self-unlocking programs</source>
        <translation>Selbstentsperrende Programme</translation>
    </message>
    <message>
        <source>Make programs for:</source>
        <translation>Programme erstellen für:</translation>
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
        <translation>Die Einstellungen konnten nicht gespeichert werden.
%1</translation>
    </message>
    <message>
        <source>The key box file could not be read.
%1</source>
        <translation>Die Schlüsselbox-Datei konnte nicht gelesen werden.
%1</translation>
    </message>
    <message>
        <source>This key box is a strong key box already.</source>
        <translation>Diese Schlüsselbox ist bereits eine starke Schlüsselbox.</translation>
    </message>
    <message>
        <source>Checking it turns this key box into a strong one, after asking its password.</source>
        <translation>Wenn Sie dies ankreuzen, wird diese Schlüsselbox nach Abfrage ihres Passworts in eine starke umgewandelt.</translation>
    </message>
    <message>
        <source>A new key box is made strong.</source>
        <translation>Eine neue Schlüsselbox wird stark angelegt.</translation>
    </message>
    <message>
        <source>Make the key box strong</source>
        <translation>Schlüsselbox stark machen</translation>
    </message>
    <message>
        <source>The key box could not be made strong.
%1</source>
        <translation>Die Schlüsselbox konnte nicht stark gemacht werden.
%1</translation>
    </message>
    <message>
        <source>The key box is a strong key box now. Notes kept: %1</source>
        <translation>Die Schlüsselbox ist jetzt eine starke Schlüsselbox. Erhaltene Notizen: %1</translation>
    </message>
    <message>
        <source>Strong key box</source>
        <translation>Starke Schlüsselbox</translation>
    </message>
    <message>
        <source>Every note, names included, is encrypted with a key made from the password by Argon2id. Slower to open; older Kelvora versions cannot open it.</source>
        <translation>Jede Notiz wird samt Namen mit einem Schlüssel verschlüsselt, den Argon2id aus dem Passwort bildet. Öffnet langsamer; ältere Kelvora-Versionen können sie nicht öffnen.</translation>
    </message>
</context>
</TS>
