<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>BatchSession</name>
    <message>
        <source>unknown error</source>
        <translation>erreur inconnue</translation>
    </message>
    <message>
        <source>Could not lock &quot;%1&quot;:
%2</source>
        <translation>Impossible de verrouiller « %1 » :
%2</translation>
    </message>
    <message>
        <source>Could not unlock &quot;%1&quot;:
%2</source>
        <translation>Impossible de déverrouiller « %1 » :
%2</translation>
    </message>
    <message>
        <source>Could not make a self-unlocking program of &quot;%1&quot;:
%2</source>
        <translation>Impossible de créer un programme auto-déverrouillable à partir de « %1 » :
%2</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>... and %1 more</source>
        <translation>... et %1 de plus</translation>
    </message>
    <message>
        <source>%1 files:
%2</source>
        <translation>%1 fichiers :
%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; already exists in &quot;%2&quot;.</source>
        <translation>« %1 » existe déjà dans « %2 ».</translation>
    </message>
    <message>
        <source>Overwrite it, keep both files (the new one gets a numbered name), or skip this file?</source>
        <translation>L’écraser, garder les deux fichiers (le nouveau reçoit un nom numéroté) ou ignorer ce fichier ?</translation>
    </message>
    <message>
        <source>&amp;Overwrite</source>
        <translation>&amp;Écraser</translation>
    </message>
    <message>
        <source>&amp;Keep both</source>
        <translation>&amp;Garder les deux</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>&amp;Ignorer</translation>
    </message>
    <message>
        <source>&amp;Apply to all remaining files</source>
        <translation>&amp;Appliquer à tous les fichiers restants</translation>
    </message>
</context>
<context>
    <name>FileBrowser</name>
    <message>
        <source>Folder</source>
        <translation>Dossier</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Dossier personnel</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Bureau</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Téléchargements</translation>
    </message>
    <message>
        <source>File System</source>
        <translation>Système de fichiers</translation>
    </message>
</context>
<context>
    <name>FolderCommands</name>
    <message>
        <source>... and %1 more</source>
        <translation>... et %1 de plus</translation>
    </message>
    <message>
        <source>Some items of the folders were left out or changed on their way:

</source>
        <translation>Certains éléments des dossiers ont été laissés de côté ou modifiés en cours de route :

</translation>
    </message>
</context>
<context>
    <name>KeyBoxOpening</name>
    <message>
        <source>The key box file &quot;%1&quot; is damaged: some of its records cannot be read whole, and what they hold may be missing.</source>
        <translation>Le fichier du coffre à clés « %1 » est endommagé : certains de ses enregistrements ne peuvent pas être lus en entier et leur contenu peut manquer.</translation>
    </message>
    <message>
        <source>The key box cannot be opened.
%1</source>
        <translation>Impossible d’ouvrir le coffre à clés.
%1</translation>
    </message>
    <message>
        <source>The password cannot be saved in the key box.
%1</source>
        <translation>Impossible d’enregistrer le mot de passe dans le coffre à clés.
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
        <translation>Fichier introuvable</translation>
    </message>
    <message>
        <source>Help file not exists</source>
        <translation>Le fichier d’aide n’existe pas</translation>
    </message>
    <message>
        <source>Path Error,Temporary directory does not exist!</source>
        <translation>Erreur de chemin : le dossier temporaire n’existe pas !</translation>
    </message>
    <message>
        <source>Backup to the file: </source>
        <translation>Sauvegardé dans le fichier : </translation>
    </message>
    <message>
        <source>Select a target directory</source>
        <translation>Choisir un dossier de destination</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>Date de modification</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Dossier</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be read: %2.</source>
        <translation>Impossible de lire le dossier « %1 » : %2.</translation>
    </message>
    <message>
        <source>Reading the folder...</source>
        <translation>Lecture du dossier...</translation>
    </message>
    <message>
        <source>There is no folder &quot;%1&quot;. Correct the path and press Enter, or Esc.</source>
        <translation>Il n’existe pas de dossier « %1 ». Corrigez le chemin et appuyez sur Entrée, ou sur Échap.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a folder. Correct the path and press Enter, or Esc.</source>
        <translation>« %1 » n’est pas un dossier. Corrigez le chemin et appuyez sur Entrée, ou sur Échap.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be a file name.</source>
        <translation>« %1 » ne peut pas être un nom de fichier.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be renamed to &quot;%2&quot;: %3.</source>
        <translation>Impossible de renommer « %1 » en « %2 » : %3.</translation>
    </message>
    <message>
        <source>a file of that name exists already</source>
        <translation>un fichier de ce nom existe déjà</translation>
    </message>
    <message>
        <source>Checking the password...</source>
        <translation>Vérification du mot de passe...</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>The password of %1, 1 to %2 bytes.</source>
        <translation>Le mot de passe de %1, de 1 à %2 octets.</translation>
    </message>
    <message>
        <source>Confirm password</source>
        <translation>Confirmer le mot de passe</translation>
    </message>
    <message>
        <source>The same password again, so that a typing error cannot lock files under a password nobody knows.</source>
        <translation>Le même mot de passe une seconde fois, pour qu’une faute de frappe ne verrouille pas des fichiers sous un mot de passe que personne ne connaît.</translation>
    </message>
    <message>
        <source>Shows the typed password in clear text.</source>
        <translation>Affiche en clair le mot de passe saisi.</translation>
    </message>
    <message>
        <source>Could not read &quot;%1&quot;:
%2</source>
        <translation>Impossible de lire « %1 » :
%2</translation>
    </message>
    <message>
        <source>Encryption is &quot;None&quot; in Settings: the content will be stored WITHOUT encryption. Anyone can read it from the locked file; the password is only asked by Kelvora when unlocking.</source>
        <translation>Le chiffrement est réglé sur « Aucun » dans les paramètres : le contenu sera stocké SANS chiffrement. N’importe qui peut le lire dans le fichier verrouillé ; seul Kelvora demande le mot de passe au déverrouillage.</translation>
    </message>
    <message>
        <source>This file&apos;s content is stored without encryption: the password is only asked by Kelvora.</source>
        <translation>Le contenu de ce fichier est stocké sans chiffrement : seul Kelvora demande le mot de passe.</translation>
    </message>
    <message>
        <source>%1, stored without encryption (Encryption &quot;None&quot;)</source>
        <translation>%1, stocké sans chiffrement (chiffrement « Aucun »)</translation>
    </message>
    <message>
        <source>the overwriting of &quot;%1&quot; was cut short at %2 % and the file deleted</source>
        <translation>l’écrasement de « %1 » a été interrompu à %2 % et le fichier supprimé</translation>
    </message>
    <message>
        <source>%1 before it crushed in full</source>
        <translation>%1 entièrement broyé(s) auparavant</translation>
    </message>
    <message>
        <source>%1 after it crushed in full</source>
        <translation>%1 entièrement broyé(s) ensuite</translation>
    </message>
    <message>
        <source>%1 after it left alone</source>
        <translation>%1 laissé(s) intact(s) ensuite</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has %2 other name(s) (hard links) that share its content and would lose it too. Crush it anyway?</source>
        <translation>« %1 » a %2 autre(s) nom(s) (liens physiques) qui partagent son contenu et le perdraient aussi. Le broyer quand même ?</translation>
    </message>
    <message>
        <source>Overwriting: pass %1 of %2</source>
        <translation>Écrasement : passe %1 sur %2</translation>
    </message>
    <message>
        <source>Old password</source>
        <translation>Ancien mot de passe</translation>
    </message>
    <message>
        <source>Password again</source>
        <translation>Mot de passe à nouveau</translation>
    </message>
    <message>
        <source>The key box password, 1 to 16 bytes.</source>
        <translation>Le mot de passe du coffre à clés, de 1 à 16 octets.</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtre</translation>
    </message>
    <message>
        <source>Lists only the items whose names hold this text.</source>
        <translation>N’affiche que les éléments dont le nom contient ce texte.</translation>
    </message>
    <message>
        <source>Items</source>
        <translation>Éléments</translation>
    </message>
    <message>
        <source>The names of the notes in the key box; choose one to show its text.</source>
        <translation>Les noms des notes du coffre à clés ; choisissez-en une pour afficher son texte.</translation>
    </message>
    <message>
        <source>Note text</source>
        <translation>Texte de la note</translation>
    </message>
    <message>
        <source>The text of the chosen item, at most 100 bytes; Save stores it.</source>
        <translation>Le texte de l’élément choisi, 100 octets au plus ; Enregistrer le conserve.</translation>
    </message>
    <message>
        <source>The text is hidden. Tick &quot;Show text&quot; to see it.</source>
        <translation>Le texte est masqué. Cochez « Afficher le texte » pour le voir.</translation>
    </message>
    <message>
        <source>Show &amp;text</source>
        <translation>Afficher le &amp;texte</translation>
    </message>
    <message>
        <source>Shows or hides the note&apos;s text, for example while the screen is shared.</source>
        <translation>Affiche ou masque le texte de la note, par exemple pendant un partage d’écran.</translation>
    </message>
    <message>
        <source>Adds a new item and asks its name.</source>
        <translation>Ajoute un nouvel élément et demande son nom.</translation>
    </message>
    <message>
        <source>Deletes the chosen item, after asking.</source>
        <translation>Supprime l’élément choisi, après confirmation.</translation>
    </message>
    <message>
        <source>Stores the note&apos;s text in the key box file.</source>
        <translation>Enregistre le texte de la note dans le fichier du coffre à clés.</translation>
    </message>
    <message>
        <source>Home page</source>
        <translation>Page d’accueil</translation>
    </message>
    <message>
        <source>Opens the user manual in the web browser, or in a window of its own when no browser answers.</source>
        <translation>Ouvre le manuel dans le navigateur web, ou dans sa propre fenêtre si aucun navigateur ne répond.</translation>
    </message>
    <message>
        <source>Kelvora manual</source>
        <translation>Manuel de Kelvora</translation>
    </message>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; &amp;Précédent</translation>
    </message>
    <message>
        <source>&amp;Forward &gt;</source>
        <translation>&amp;Suivant &gt;</translation>
    </message>
    <message>
        <source>&amp;Contents</source>
        <translation>&amp;Sommaire</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Locked files keep their content unencrypted; anyone can read it with other tools.</source>
        <translation>Les fichiers verrouillés gardent leur contenu non chiffré ; n’importe qui peut le lire avec d’autres outils.</translation>
    </message>
    <message>
        <source>AES-128, the format every Kelvora opens (the default).</source>
        <translation>AES-128, le format que tout Kelvora ouvre (par défaut).</translation>
    </message>
    <message>
        <source>Argon2id and ChaCha20-Poly1305, passwords up to 1024 bytes, tampering detected; only Kelvora 2 opens it.</source>
        <translation>Argon2id et ChaCha20-Poly1305, mots de passe jusqu’à 1024 octets, altérations détectées ; seul Kelvora 2 l’ouvre.</translation>
    </message>
    <message>
        <source>Temporary file folder</source>
        <translation>Dossier des fichiers temporaires</translation>
    </message>
    <message>
        <source>Where compressed copies are made while files are locked.</source>
        <translation>Où les copies compressées sont faites pendant le verrouillage.</translation>
    </message>
    <message>
        <source>Browse for the temporary file folder</source>
        <translation>Parcourir pour le dossier temporaire</translation>
    </message>
    <message>
        <source>Chooses another temporary file folder.</source>
        <translation>Choisit un autre dossier temporaire.</translation>
    </message>
    <message>
        <source>Reset the temporary file folder</source>
        <translation>Réinitialiser le dossier temporaire</translation>
    </message>
    <message>
        <source>Goes back to the system&apos;s temporary folder.</source>
        <translation>Revient au dossier temporaire du système.</translation>
    </message>
    <message>
        <source>Key box file</source>
        <translation>Fichier du coffre à clés</translation>
    </message>
    <message>
        <source>The file that holds the key box of password notes.</source>
        <translation>Le fichier qui contient le coffre à clés des notes de mots de passe.</translation>
    </message>
    <message>
        <source>Browse for the key box file</source>
        <translation>Parcourir pour le fichier du coffre à clés</translation>
    </message>
    <message>
        <source>Chooses another key box file.</source>
        <translation>Choisit un autre fichier de coffre à clés.</translation>
    </message>
    <message>
        <source>Back up the key box file</source>
        <translation>Sauvegarder le fichier du coffre à clés</translation>
    </message>
    <message>
        <source>Copies the key box file to a new file; never over another one.</source>
        <translation>Copie le fichier du coffre à clés dans un nouveau fichier, jamais par-dessus un autre.</translation>
    </message>
    <message>
        <source>Asks the old key box password and a new one; the key box is rewritten when Ok closes the dialog.</source>
        <translation>Demande l’ancien et un nouveau mot de passe du coffre à clés ; le coffre est réécrit quand Ok ferme la boîte de dialogue.</translation>
    </message>
    <message>
        <source>&amp;Crush</source>
        <translation>&amp;Broyer</translation>
    </message>
    <message>
        <source>&amp;Skip</source>
        <translation>&amp;Ignorer</translation>
    </message>
    <message>
        <source>&amp;Try Again</source>
        <translation>&amp;Réessayer</translation>
    </message>
    <message>
        <source>&amp;Discard</source>
        <translation>&amp;Abandonner</translation>
    </message>
    <message>
        <source>Current step</source>
        <translation>Étape en cours</translation>
    </message>
    <message>
        <source>Whole batch</source>
        <translation>Lot entier</translation>
    </message>
    <message>
        <source>Files of the batch</source>
        <translation>Fichiers du lot</translation>
    </message>
    <message>
        <source>The file in work is selected.</source>
        <translation>Le fichier en cours est sélectionné.</translation>
    </message>
    <message>
        <source>Selected file</source>
        <translation>Fichier sélectionné</translation>
    </message>
    <message>
        <source>Last command</source>
        <translation>Dernière commande</translation>
    </message>
    <message>
        <source>Places</source>
        <translation>Emplacements</translation>
    </message>
    <message>
        <source>Your home folder, the usual folders, the whole file system and the mounted volumes; choose one to list it.</source>
        <translation>Votre dossier personnel, les dossiers habituels, tout le système de fichiers et les volumes montés ; choisissez-en un pour l’afficher.</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Dossiers</translation>
    </message>
    <message>
        <source>The folder tree; the folder chosen here is listed in the file list.</source>
        <translation>L’arborescence des dossiers ; le dossier choisi ici est affiché dans la liste des fichiers.</translation>
    </message>
    <message>
        <source>Folder path</source>
        <translation>Chemin du dossier</translation>
    </message>
    <message>
        <source>The folder shown; type a path and press Enter to go there.</source>
        <translation>Le dossier affiché ; tapez un chemin et appuyez sur Entrée pour y aller.</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Fichiers</translation>
    </message>
    <message>
        <source>The files and folders of the chosen folder. Select files, then choose a command from the toolbar or from the context menu (Menu key or Shift+F10).</source>
        <translation>Les fichiers et dossiers du dossier choisi. Sélectionnez des fichiers, puis choisissez une commande dans la barre d’outils ou dans le menu contextuel (touche Menu ou Maj+F10).</translation>
    </message>
    <message>
        <source>Select a file first, Please</source>
        <translation>Veuillez d’abord sélectionner un fichier</translation>
    </message>
    <message>
        <source>Plase set a password</source>
        <translation>Veuillez définir un mot de passe</translation>
    </message>
    <message>
        <source>Plase input file&apos;s password</source>
        <translation>Veuillez saisir le mot de passe du fichier</translation>
    </message>
    <message>
        <source>password:(Max length:16)</source>
        <translation>Mot de passe (16 max.) :</translation>
    </message>
    <message>
        <source>Invoid Length , the length must between 1 and 16</source>
        <translation>Longueur non valide : elle doit être comprise entre 1 et 16</translation>
    </message>
    <message>
        <source>Password Error!</source>
        <translation>Mot de passe erroné !</translation>
    </message>
    <message>
        <source>File format error, is not Kelvora V1.1 files!</source>
        <translation>Erreur de format : ce n’est pas un fichier Kelvora V1.1 !</translation>
    </message>
    <message>
        <source>the file is damaged: its compressed data is cut short or corrupt; nothing was written</source>
        <translation>le fichier est endommagé : ses données compressées sont tronquées ou corrompues ; rien n’a été écrit</translation>
    </message>
    <message>
        <source>password Error !</source>
        <translation>Mot de passe erroné !</translation>
    </message>
    <message>
        <source>Invoid name , the length must between 1 and 20</source>
        <translation>Nom non valide : sa longueur doit être comprise entre 1 et 20</translation>
    </message>
    <message>
        <source>exists name </source>
        <translation>nom déjà existant </translation>
    </message>
    <message>
        <source>select a item before!</source>
        <translation>Sélectionnez d’abord un élément !</translation>
    </message>
    <message>
        <source>Content is changed,not save?</source>
        <translation>Le contenu a changé : continuer sans enregistrer ?</translation>
    </message>
    <message>
        <source>delete this item,are you sure?</source>
        <translation>Supprimer cet élément, êtes-vous sûr ?</translation>
    </message>
    <message>
        <source>plase input password!</source>
        <translation>Veuillez saisir le mot de passe !</translation>
    </message>
    <message>
        <source>plase input old password!</source>
        <translation>Veuillez saisir l’ancien mot de passe !</translation>
    </message>
    <message>
        <source>Old password Error !</source>
        <translation>Ancien mot de passe erroné !</translation>
    </message>
    <message>
        <source>not same!</source>
        <translation>différents !</translation>
    </message>
    <message>
        <source>Keybox file have no record, do not need reset</source>
        <translation>Le fichier du coffre à clés ne contient aucun enregistrement : inutile de le réinitialiser</translation>
    </message>
    <message>
        <source>error,Key box file not exists</source>
        <translation>Erreur : le fichier du coffre à clés n’existe pas</translation>
    </message>
    <message>
        <source>Keybox file not exists, please set first</source>
        <translation>Le fichier du coffre à clés n’existe pas, veuillez d’abord le définir</translation>
    </message>
    <message>
        <source>Input Password</source>
        <translation>Saisir le mot de passe</translation>
    </message>
    <message>
        <source>Initialize Password</source>
        <translation>Définir le mot de passe</translation>
    </message>
    <message>
        <source>Initialize KEYBOX password</source>
        <translation>Définir le mot de passe du coffre à clés</translation>
    </message>
    <message>
        <source>Input password</source>
        <translation>Saisir le mot de passe</translation>
    </message>
    <message>
        <source>Input  password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>Input old Password:</source>
        <translation>Ancien mot de passe :</translation>
    </message>
    <message>
        <source>Input password again:</source>
        <translation>Confirmer le mot de passe :</translation>
    </message>
    <message>
        <source>Delete file,are you sure? Can not be restored!</source>
        <translation>Supprimer le fichier, êtes-vous sûr ? Il ne pourra pas être restauré !</translation>
    </message>
    <message>
        <source>going</source>
        <translation>en cours</translation>
    </message>
    <message>
        <source>Compressing...</source>
        <translation>Compression...</translation>
    </message>
    <message>
        <source>Encrypting...</source>
        <translation>Chiffrement...</translation>
    </message>
    <message>
        <source>Decrypting...</source>
        <translation>Déchiffrement...</translation>
    </message>
    <message>
        <source>Decompressing...</source>
        <translation>Décompression...</translation>
    </message>
    <message>
        <source>delete Tempfile...</source>
        <translation>Suppression du fichier temporaire...</translation>
    </message>
    <message>
        <source>Backup failed: %1: %2</source>
        <translation>Échec de la sauvegarde : %1 : %2</translation>
    </message>
    <message>
        <source>Backup failed: the file &quot;%1&quot; already exists.</source>
        <translation>Échec de la sauvegarde : le fichier « %1 » existe déjà.</translation>
    </message>
    <message>
        <source>cannot read &quot;%1&quot;</source>
        <translation>impossible de lire « %1 »</translation>
    </message>
    <message>
        <source>cannot write to the folder &quot;%1&quot;</source>
        <translation>impossible d’écrire dans le dossier « %1 »</translation>
    </message>
    <message>
        <source>cannot write &quot;%1&quot;</source>
        <translation>impossible d’écrire « %1 »</translation>
    </message>
    <message>
        <source>cannot create &quot;%1&quot;</source>
        <translation>impossible de créer « %1 »</translation>
    </message>
    <message>
        <source>lock the N folders too, each into one file?</source>
        <translation>verrouiller aussi les N dossiers, chacun dans un fichier ?</translation>
    </message>
    <message>
        <source>Lock Folder</source>
        <translation>Verrouiller le dossier</translation>
    </message>
    <message>
        <source>Crush Folder</source>
        <translation>Broyer le dossier</translation>
    </message>
    <message>
        <source>Some files in it have other names (hard links) that share their content and would lose it too, among them &quot;%1&quot;. Crush them anyway?</source>
        <translation>Certains fichiers qu’il contient ont d’autres noms (liens physiques) qui partagent leur contenu et le perdraient aussi, dont « %1 ». Les broyer quand même ?</translation>
    </message>
</context>
<context>
    <name>NewPasswordPanel</name>
    <message>
        <source>very weak</source>
        <translation>très faible</translation>
    </message>
    <message>
        <source>weak</source>
        <translation>faible</translation>
    </message>
    <message>
        <source>fair</source>
        <translation>moyen</translation>
    </message>
    <message>
        <source>strong</source>
        <translation>fort</translation>
    </message>
    <message>
        <source>very strong</source>
        <translation>très fort</translation>
    </message>
    <message>
        <source>Password strength</source>
        <translation>Robustesse du mot de passe</translation>
    </message>
    <message>
        <source>&amp;Generate</source>
        <translation>&amp;Générer</translation>
    </message>
    <message>
        <source>Make a password from the system&apos;s randomness and put it in both fields</source>
        <translation>Créer un mot de passe à partir de l’aléa du système et le placer dans les deux champs</translation>
    </message>
    <message>
        <source>Use &amp;Strong (Encryption 2) for these files</source>
        <translation>Utiliser &amp;Fort (chiffrement 2) pour ces fichiers</translation>
    </message>
    <message>
        <source>Generated:</source>
        <translation>Généré :</translation>
    </message>
    <message>
        <source>Generated password</source>
        <translation>Mot de passe généré</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copier</translation>
    </message>
    <message>
        <source>Copy the password to the clipboard; it is cleared again after 30 seconds</source>
        <translation>Copier le mot de passe dans le presse-papiers ; il est vidé au bout de 30 secondes</translation>
    </message>
    <message>
        <source>Strength: nothing typed yet</source>
        <translation>Robustesse : rien de saisi</translation>
    </message>
    <message>
        <source>Strength: %1 (about %2 bits)</source>
        <translation>Robustesse : %1 (environ %2 bits)</translation>
    </message>
    <message>
        <source>Weak for the classic format: it uses at most 16 bytes of the password and checks a guess so fast that billions can be tried a second.</source>
        <translation>Faible pour le format classique : il n’utilise que 16 octets du mot de passe au plus et vérifie un essai si vite que des milliards peuvent être tentés par seconde.</translation>
    </message>
    <message>
        <source>Strong (Encryption 2) takes long passwords and makes every guess slow.</source>
        <translation>Fort (chiffrement 2) accepte les longs mots de passe et rend chaque essai lent.</translation>
    </message>
    <message>
        <source>Press Generate for 16 random characters.</source>
        <translation>Appuyez sur Générer pour obtenir 16 caractères aléatoires.</translation>
    </message>
    <message>
        <source>Weak: a password this easy to guess protects little. Take a longer one, or press Generate.</source>
        <translation>Faible : un mot de passe aussi facile à deviner protège peu. Prenez-en un plus long, ou appuyez sur Générer.</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>%1 files</source>
        <translation>%1 fichiers</translation>
    </message>
    <message>
        <source>password:(Max length:%1)</source>
        <translation>Mot de passe (%1 max.) :</translation>
    </message>
    <message>
        <source>Confirm password:</source>
        <translation>Confirmer :</translation>
    </message>
    <message>
        <source>&amp;Show password</source>
        <translation>&amp;Afficher le mot de passe</translation>
    </message>
    <message>
        <source>Too long: %1 bytes, at most %2.</source>
        <translation>Trop long : %1 octets, %2 au plus.</translation>
    </message>
    <message>
        <source>The two passwords differ.</source>
        <translation>Les deux mots de passe diffèrent.</translation>
    </message>
    <message>
        <source>1 to %1 bytes.</source>
        <translation>De 1 à %1 octets.</translation>
    </message>
    <message>
        <source>Save the generated password in the key box as &quot;%1&quot;</source>
        <translation>Enregistrer le mot de passe généré dans le coffre à clés sous « %1 »</translation>
    </message>
</context>
<context>
    <name>SettingsCommands</name>
    <message>
        <source>The key box password was not changed: the key box &quot;%1&quot; keeps its old password.
%2</source>
        <translation>Le mot de passe du coffre à clés n’a pas été changé : le coffre « %1 » garde son ancien mot de passe.
%2</translation>
    </message>
</context>
<context>
    <name>TfrmBox</name>
    <message>
        <source>My Key Box</source>
        <translation>Mon coffre à clés</translation>
    </message>
    <message>
        <source>My Password</source>
        <translation>Mon mot de passe</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filtre</translation>
    </message>
    <message>
        <source>Password List</source>
        <translation>Liste des mots de passe</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Copy the note to the clipboard; it is cleared again after 30 seconds</source>
        <translation>Copier la note dans le presse-papiers ; il est vidé au bout de 30 secondes</translation>
    </message>
    <message>
        <source>The item&apos;s text cannot be shown.
%1</source>
        <translation>Impossible d’afficher le texte de l’élément.
%1</translation>
    </message>
    <message>
        <source>Plase input item Name</source>
        <translation>Veuillez saisir le nom de l’élément</translation>
    </message>
    <message>
        <source>Item Name:</source>
        <translation>Nom de l’élément :</translation>
    </message>
    <message>
        <source>The item cannot be added.
%1</source>
        <translation>Impossible d’ajouter l’élément.
%1</translation>
    </message>
    <message>
        <source>The text cannot be saved: the key box file holds no item of that name.</source>
        <translation>Impossible d’enregistrer le texte : le fichier du coffre à clés ne contient aucun élément de ce nom.</translation>
    </message>
    <message>
        <source>The text cannot be saved.
%1</source>
        <translation>Impossible d’enregistrer le texte.
%1</translation>
    </message>
    <message>
        <source>The item cannot be deleted: the key box file holds no item of that name.</source>
        <translation>Impossible de supprimer l’élément : le fichier du coffre à clés ne contient aucun élément de ce nom.</translation>
    </message>
    <message>
        <source>The item cannot be deleted.
%1</source>
        <translation>Impossible de supprimer l’élément.
%1</translation>
    </message>
</context>
<context>
    <name>TfrmHelp</name>
    <message>
        <source>Help Info</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Kelvora  v1.1</source>
        <translation>Kelvora  v1.1</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>1 file</source>
        <translation>1 fichier</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 fichiers</translation>
    </message>
    <message>
        <source>Cancelled: </source>
        <translation>Annulé : </translation>
    </message>
    <message>
        <source> locked</source>
        <translation> verrouillé(s)</translation>
    </message>
    <message>
        <source> unlocked</source>
        <translation> déverrouillé(s)</translation>
    </message>
    <message>
        <source>1 self-unlocking program made</source>
        <translation>1 programme auto-déverrouillable créé</translation>
    </message>
    <message>
        <source>%1 self-unlocking programs made</source>
        <translation>%1 programmes auto-déverrouillables créés</translation>
    </message>
    <message>
        <source> crushed</source>
        <translation> broyé(s)</translation>
    </message>
    <message>
        <source>Stopped: </source>
        <translation>Arrêté : </translation>
    </message>
    <message>
        <source>%1. Shortcut: %2.</source>
        <translation>%1. Raccourci : %2.</translation>
    </message>
    <message>
        <source>Commands</source>
        <translation>Commandes</translation>
    </message>
    <message>
        <source>Key Box</source>
        <translation>Coffre</translation>
    </message>
    <message>
        <source>Open the key box of password notes</source>
        <translation>Ouvrir le coffre à clés des notes de mots de passe</translation>
    </message>
    <message>
        <source>Lock File</source>
        <translation>Verrouiller</translation>
    </message>
    <message>
        <source>Lock the selected files with a password</source>
        <translation>Verrouiller les fichiers sélectionnés avec un mot de passe</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Déverrouiller</translation>
    </message>
    <message>
        <source>Unlock the selected locked files</source>
        <translation>Déverrouiller les fichiers verrouillés sélectionnés</translation>
    </message>
    <message>
        <source>Self Unlock</source>
        <translation>Auto-déverr.</translation>
    </message>
    <message>
        <source>Make self-unlocking programs of the selected files</source>
        <translation>Créer des programmes auto-déverrouillables à partir des fichiers sélectionnés</translation>
    </message>
    <message>
        <source>Crush File</source>
        <translation>Broyer</translation>
    </message>
    <message>
        <source>Overwrite the selected files three times and delete them</source>
        <translation>Écraser trois fois les fichiers sélectionnés et les supprimer</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualiser</translation>
    </message>
    <message>
        <source>Re-read the file list</source>
        <translation>Relire la liste des fichiers</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Encryption, compression, temporary folder and key box settings</source>
        <translation>Paramètres du chiffrement, de la compression, du dossier temporaire et du coffre à clés</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>About Kelvora and its manual</source>
        <translation>À propos de Kelvora et son manuel</translation>
    </message>
    <message>
        <source>Files are still being processed. Cancel the work and close Kelvora?</source>
        <translation>Des fichiers sont encore en cours de traitement. Annuler le travail et fermer Kelvora ?</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Verrouiller</translation>
    </message>
    <message>
        <source>Crush</source>
        <translation>Broyer</translation>
    </message>
    <message>
        <source>Open containing folder</source>
        <translation>Ouvrir le dossier parent</translation>
    </message>
</context>
<context>
    <name>TfrmProcess</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Stop the work after the current block (Esc)</source>
        <translation>Arrêter le travail après le bloc en cours (Échap)</translation>
    </message>
    <message>
        <source>File 0 of %1</source>
        <translation>Fichier 0 sur %1</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>Fichier %1 sur %2</translation>
    </message>
    <message>
        <source>%1/s, %2 left</source>
        <translation>%1/s, %2 restant(s)</translation>
    </message>
</context>
<context>
    <name>TfrmPwd</name>
    <message>
        <source>&amp;Show password</source>
        <translation>&amp;Afficher le mot de passe</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>TfrmSeting</name>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Common</source>
        <translation>Général</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Chiffrement</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucun</translation>
    </message>
    <message>
        <source>Strong (Kelvora 2 only)</source>
        <translation>Fort (Kelvora 2 seulement)</translation>
    </message>
    <message>
        <source>Argon2id and ChaCha20-Poly1305, passwords up to 1024 bytes, tampering detected.
Only Kelvora 2 can open such files and programs; older versions refuse them.</source>
        <translation>Argon2id et ChaCha20-Poly1305, mots de passe jusqu’à 1024 octets, altérations détectées.
Seul Kelvora 2 peut ouvrir ces fichiers et programmes ; les versions antérieures les refusent.</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>Compression</translation>
    </message>
    <message>
        <source>Fastest</source>
        <translation>La plus rapide</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Par défaut</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Maximale</translation>
    </message>
    <message>
        <source>Temporary file folder</source>
        <translation>Dossier des fichiers temporaires</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Parcourir...</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
    <message>
        <source>Key Box File</source>
        <translation>Fichier du coffre à clés</translation>
    </message>
    <message>
        <source>Backup...</source>
        <translation>Sauvegarder...</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Autres</translation>
    </message>
    <message>
        <source>Delete original file after extracting</source>
        <translation>Supprimer le fichier d’origine après l’extraction</translation>
    </message>
    <message>
        <source>Reset key box password...</source>
        <translation>Changer le mot de passe du coffre à clés...</translation>
    </message>
    <message>
        <source>Self-unlocking programs</source>
        <translation>Programmes auto-déverrouillables</translation>
    </message>
    <message>
        <source>Make programs for:</source>
        <translation>Créer des programmes pour :</translation>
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
        <translation>Impossible d’enregistrer les paramètres.
%1</translation>
    </message>
    <message>
        <source>The key box file could not be read.
%1</source>
        <translation>Impossible de lire le fichier du coffre à clés.
%1</translation>
    </message>
    <message>
        <source>This key box is a strong key box already.</source>
        <translation>Ce coffre à clés est déjà un coffre renforcé.</translation>
    </message>
    <message>
        <source>Checking it turns this key box into a strong one, after asking its password.</source>
        <translation>Cocher cette case transforme ce coffre à clés en coffre renforcé, après avoir demandé son mot de passe.</translation>
    </message>
    <message>
        <source>A new key box is made strong.</source>
        <translation>Un nouveau coffre à clés est créé renforcé.</translation>
    </message>
    <message>
        <source>Make the key box strong</source>
        <translation>Renforcer le coffre à clés</translation>
    </message>
    <message>
        <source>The key box could not be made strong.
%1</source>
        <translation>Le coffre à clés n’a pas pu être renforcé.
%1</translation>
    </message>
    <message>
        <source>The key box is a strong key box now. Notes kept: %1</source>
        <translation>Le coffre à clés est maintenant un coffre renforcé. Notes conservées : %1</translation>
    </message>
    <message>
        <source>Strong key box</source>
        <translation>Coffre à clés renforcé</translation>
    </message>
    <message>
        <source>Every note, names included, is encrypted with a key made from the password by Argon2id. Slower to open; older Kelvora versions cannot open it.</source>
        <translation>Chaque note, noms compris, est chiffrée avec une clé tirée du mot de passe par Argon2id. Plus lent à ouvrir ; les versions plus anciennes de Kelvora ne peuvent pas l’ouvrir.</translation>
    </message>
</context>
</TS>
