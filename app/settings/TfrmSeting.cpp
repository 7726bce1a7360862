/*
 * Builds the options dialog, fills it from the stored settings and writes them back once Ok has
 * passed its checks. Widgets are created, laid out and then filled, because filling already sets
 * off connected slots. The key box path field drives the format check box: each change of its text
 * opens the file briefly to see what it is. Settings wait in the widgets until Ok, whereas a
 * backup or an upgrade to a strong key box acts on the files right away, and Cancel does not undo
 * it. A password change is only verified here and left in the public fields for the caller.
 */
#include "app/settings/TfrmSeting.h"

#include "app/common/AppMessages.h"
#include "app/common/Dialogs.h"
#include "app/keybox/TfrmPwd.h"
#include "app/settings/BackupFailure.h"
#include "core/config/SysConfig.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/KeyBoxPassword.h"
#include "keybox/UpgradeKeyBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace kelvora::app {

namespace {

// Encodes with Qt's file name encoding, the counterpart of the decoding in fromBytes. The two must
// stay paired, or a path that is stored and read back could name another file.
std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(QFile::encodeName(text).toStdString());
}

QString fromBytes(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

// An empty text is turned down before QFileInfo is asked. A symbolic link counts as what it points
// to, so a link to a folder passes.
bool isFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool isFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QPushButton* makeButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default: the one with the focus would take over Enter.
    // With that turned off, Enter keeps pressing the default button, Ok, which is why btnOk is
    // built without this helper.
    button->setAutoDefault(false);
    return button;
}

QRadioButton* makeRadio(const QString& text, const char* name, QWidget* parent) {
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QLatin1String(name));
    return radio;
}

QGroupBox* makeGroup(const QString& title, const char* name, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    return group;
}

QLineEdit* makePathEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // The user cannot type a path, so it changes only through the browse and reset buttons.
    // Read-only does not affect setText, which still emits textChanged.
    edit->setReadOnly(true);
    return edit;
}

// A path row: the read-only path, stretched, then its buttons.
void layOutPathRow(QGroupBox* group, QLineEdit* path, std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout(group);
    row->addWidget(path, 1);
    for (QPushButton* button : buttons)
        row->addWidget(button);
}

}  // namespace

TfrmSeting::TfrmSeting(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QCoreApplication::translate("TfrmSeting", "Options"));
    createControls();
    layOut();
    FormCreate();
}

void TfrmSeting::createControls() {
    pgcSet = new QTabWidget(this);
    pgcSet->setObjectName(QStringLiteral("pgcSet"));
    // Has to come before the connect calls below: createCommonPage assigns the buttons, the check
    // box and the path field they use, and those pointers hold no value until then.
    tsNormal = createCommonPage();
    pgcSet->addTab(tsNormal, QCoreApplication::translate("TfrmSeting", "Common"));

    btnOk = new QPushButton(QCoreApplication::translate("TfrmSeting", "Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = makeButton(QCoreApplication::translate("TfrmSeting", "Cancel"), "btnCancel", this);

    dlgOpenKeyFile = new QFileDialog(this);
    dlgOpenKeyFile->setObjectName(QStringLiteral("dlgOpenKeyFile"));
    // Qt's own dialog everywhere: it behaves the same on every desktop and
    // can be driven by the tests.
    dlgOpenKeyFile->setOption(QFileDialog::DontUseNativeDialog);
    dlgOpenKeyFile->setOption(QFileDialog::DontConfirmOverwrite);
    // AnyFile accepts a name that does not exist yet, as the target of a backup needs. Browsing
    // for a key box can therefore return a missing file too, which btnOkClick refuses later.
    dlgOpenKeyFile->setFileMode(QFileDialog::AnyFile);

    connect(btnOk, &QPushButton::clicked, this, &TfrmSeting::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSeting::btnCancelClick);
    connect(btnView, &QPushButton::clicked, this, &TfrmSeting::btnViewClick);
    connect(btnResetTempFold, &QPushButton::clicked, this, &TfrmSeting::btnResetTempFoldClick);
    connect(btnSelectFile, &QPushButton::clicked, this, &TfrmSeting::btnSelectFileClick);
    connect(btnBackup, &QPushButton::clicked, this, &TfrmSeting::btnBackupClick);
    connect(btnResetPwd, &QPushButton::clicked, this, &TfrmSeting::btnResetPwdClick);
    // Connected to clicked, not toggled: showKeyBoxFormat and the error paths use setChecked,
    // which emits toggled but not clicked. With toggled, merely showing a format could ask for a
    // password and start an upgrade.
    connect(chkStrongKeyBox, &QCheckBox::clicked, this, &TfrmSeting::chkStrongKeyBoxClick);
    // Setting the path from code emits textChanged as well, so a newly browsed key box shows its
    // format without further calls.
    connect(edtKeyBoxFile, &QLineEdit::textChanged, this, &TfrmSeting::showKeyBoxFormat);
}

QWidget* TfrmSeting::createCommonPage() {
    // Created without a parent, because addTab in createControls hands the page to the tab widget,
    // which then owns it and everything on it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsNormal"));

    grpEncode = new QGroupBox(QCoreApplication::translate("TfrmSeting", "Encryption"), page);
    grpEncode->setObjectName(QStringLiteral("grpEncode"));
    rbNotEncode = makeRadio(QCoreApplication::translate("TfrmSeting", "None"), "rbNotEncode", grpEncode);
    rbEncode = makeRadio(QCoreApplication::translate("TfrmSeting", "Encryption"), "rbEncode", grpEncode);
    rbStrongEncode =
        makeRadio(QCoreApplication::translate("TfrmSeting", "Strong (Kelvora 2 only)"), "rbStrongEncode", grpEncode);
    rbStrongEncode->setToolTip(
        QCoreApplication::translate("TfrmSeting",
                                    "Argon2id and ChaCha20-Poly1305, passwords up to 1024 bytes, tampering detected.\n"
                                    "Only Kelvora 2 can open such files and programs; older versions refuse them."));
    auto* encodeLayout = new QVBoxLayout(grpEncode);
    encodeLayout->addWidget(rbNotEncode);
    encodeLayout->addWidget(rbEncode);
    encodeLayout->addWidget(rbStrongEncode);
    encodeLayout->addStretch(1);

    grpCompress = new QGroupBox(QCoreApplication::translate("TfrmSeting", "Compression"), page);
    grpCompress->setObjectName(QStringLiteral("grpCompress"));
    // Radio buttons exclude one another within the same parent widget. Giving these four their own
    // group box keeps the compression choice independent of the encryption choice.
    rbNoCompress = makeRadio(QCoreApplication::translate("TfrmSeting", "None"), "rbNoCompress", grpCompress);
    rbFaster = makeRadio(QCoreApplication::translate("TfrmSeting", "Fastest"), "rbFaster", grpCompress);
    rbNormalCompress = makeRadio(QCoreApplication::translate("TfrmSeting", "Default"), "rbNormalCompress", grpCompress);
    rbBest = makeRadio(QCoreApplication::translate("TfrmSeting", "Max"), "rbBest", grpCompress);
    auto* compressLayout = new QGridLayout(grpCompress);
    compressLayout->addWidget(rbNoCompress, 0, 0);
    compressLayout->addWidget(rbFaster, 0, 1);
    compressLayout->addWidget(rbNormalCompress, 1, 0);
    compressLayout->addWidget(rbBest, 1, 1);

    grpPath = makeGroup(QCoreApplication::translate("TfrmSeting", "Temporary file folder"), "grpPath", page);
    edtTempPath = makePathEdit("edtTempPath", grpPath);
    btnView = makeButton(QCoreApplication::translate("TfrmSeting", "Browse..."), "btnView", grpPath);
    btnResetTempFold = makeButton(QCoreApplication::translate("TfrmSeting", "Reset"), "btnResetTempFold", grpPath);
    layOutPathRow(grpPath, edtTempPath, {btnView, btnResetTempFold});

    grpPwd = makeGroup(QCoreApplication::translate("TfrmSeting", "Key Box File"), "grpPwd", page);
    edtKeyBoxFile = makePathEdit("edtKeyBoxFile", grpPwd);
    btnSelectFile = makeButton(QCoreApplication::translate("TfrmSeting", "Browse..."), "btnSelectFile", grpPwd);
    btnBackup = makeButton(QCoreApplication::translate("TfrmSeting", "Backup..."), "btnBackup", grpPwd);
    chkStrongKeyBox = new QCheckBox(QCoreApplication::translate("TfrmSeting", "Strong key box"), grpPwd);
    chkStrongKeyBox->setObjectName(QStringLiteral("chkStrongKeyBox"));
    // What the choice means, wrapped under it so that the dialog keeps its
    // width in every language.
    auto* strongKeyBoxNote = new QLabel(
        QCoreApplication::translate("TfrmSeting",
                                    "Every note, names included, is encrypted with a key made from the password by "
                                    "Argon2id. Slower to open; older Kelvora versions cannot open it."),
        grpPwd);
    strongKeyBoxNote->setObjectName(QStringLiteral("lblStrongKeyBox"));
    strongKeyBoxNote->setWordWrap(true);
    strongKeyBoxNote->setForegroundRole(QPalette::PlaceholderText);
    {
        auto* column = new QVBoxLayout(grpPwd);
        auto* row = new QHBoxLayout;
        row->addWidget(edtKeyBoxFile, 1);
        row->addWidget(btnSelectFile);
        row->addWidget(btnBackup);
        column->addLayout(row);
        column->addWidget(chkStrongKeyBox);
        column->addWidget(strongKeyBoxNote);
    }

    grpFileOper = new QGroupBox(QCoreApplication::translate("TfrmSeting", "Other"), page);
    grpFileOper->setObjectName(QStringLiteral("grpFileOper"));
    chkDelFile =
        new QCheckBox(QCoreApplication::translate("TfrmSeting", "Delete original file after extracting"), grpFileOper);
    chkDelFile->setObjectName(QStringLiteral("chkDelFile"));
    // Kept for the stored IsDelFile flag, which no operation acts on.
    chkDelFile->setVisible(false);
    btnResetPwd =
        makeButton(QCoreApplication::translate("TfrmSeting", "Reset key box password..."), "btnResetPwd", grpFileOper);
    auto* otherLayout = new QHBoxLayout(grpFileOper);
    otherLayout->addWidget(chkDelFile);
    otherLayout->addWidget(btnResetPwd);
    otherLayout->addStretch(1);

    grpSelfUnlock = new QGroupBox(QCoreApplication::translate("TfrmSeting", "Self-unlocking programs"), page);
    grpSelfUnlock->setObjectName(QStringLiteral("grpSelfUnlock"));
    auto* targetLabel = new QLabel(QCoreApplication::translate("TfrmSeting", "Make programs for:"), grpSelfUnlock);
    cboSelfUnlockTarget = new QComboBox(grpSelfUnlock);
    cboSelfUnlockTarget->setObjectName(QStringLiteral("cboSelfUnlockTarget"));
    // The second argument is the value btnOkClick stores, so the captions can be translated
    // freely. The order counts too: FormCreate selects by position, 1 for "windows" and 0 for
    // anything else.
    cboSelfUnlockTarget->addItem(QCoreApplication::translate("TfrmSeting", "Linux (.run)"), QStringLiteral("linux"));
    cboSelfUnlockTarget->addItem(QCoreApplication::translate("TfrmSeting", "Windows (.exe)"),
                                 QStringLiteral("windows"));
    targetLabel->setBuddy(cboSelfUnlockTarget);
    auto* selfUnlockLayout = new QHBoxLayout(grpSelfUnlock);
    selfUnlockLayout->addWidget(targetLabel);
    selfUnlockLayout->addWidget(cboSelfUnlockTarget);
    selfUnlockLayout->addStretch(1);

    auto* choices = new QHBoxLayout;
    // Spare width is split 1 to 2, as the compression box holds two columns of buttons and the
    // encryption box one.
    choices->addWidget(grpEncode, 1);
    choices->addWidget(grpCompress, 2);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(choices);
    pageLayout->addWidget(grpPath);
    pageLayout->addWidget(grpPwd);
    pageLayout->addWidget(grpFileOper);
    pageLayout->addWidget(grpSelfUnlock);
    pageLayout->addStretch(1);
    // Runs after the last field has been created, since it goes through the member pointers
    // assigned above.
    describeFields();
    return page;
}

// What a screen reader says of the fields: the two "Browse..." buttons and
// the read-only paths need more than their captions.
void TfrmSeting::describeFields() {
    const auto describe = [](QWidget* widget, const char* name, const char* description) {
        // A null name leaves the accessible name unset, and Qt then offers the widget's own
        // caption. That suits the radio buttons and the reset password button, whose text already
        // tells them apart.
        if (name) widget->setAccessibleName(ui(name));
        widget->setAccessibleDescription(ui(description));
    };
    describe(rbNotEncode, nullptr, messages::EncryptionNoneDescription);
    describe(rbEncode, nullptr, messages::EncryptionClassicDescription);
    describe(rbStrongEncode, nullptr, messages::EncryptionStrongDescription);
    describe(edtTempPath, messages::TempFolderName, messages::TempFolderDescription);
    describe(btnView, messages::BrowseTempFolderName, messages::BrowseTempFolderDescription);
    describe(btnResetTempFold, messages::ResetTempFolderName, messages::ResetTempFolderDescription);
    describe(edtKeyBoxFile, messages::KeyBoxFileName, messages::KeyBoxFileDescription);
    describe(btnSelectFile, messages::BrowseKeyBoxName, messages::BrowseKeyBoxDescription);
    describe(btnBackup, messages::BackupKeyBoxName, messages::BackupKeyBoxDescription);
    describe(btnResetPwd, nullptr, messages::ResetKeyBoxPasswordDescription);
}

void TfrmSeting::layOut() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(pgcSet, 1);
    main->addLayout(buttons);

    // Measured after both layouts are filled, so that long translations count. The larger value
    // wins in each direction: a hint of 520 by 340 gives a fixed size of 520 by 361.
    const QSize wanted = sizeHint().expandedTo(QSize(460, 361));
    setFixedSize(wanted);
}

void TfrmSeting::FormCreate() {
    clearPasswordChange();
    // Stored paths are shown even when they no longer exist, so that Ok can
    // name the problem instead of silently falling back.
    const config::TSysConfigRec stored = config::readStoredSysConfig(config::configFilePath());

    // A value no writer knows ("yes", "1.5", "9") shows the default choice.
    switch (config::encryptionSetting(stored).value_or(config::EncryptionSetting::Classic)) {
        case config::EncryptionSetting::None:
            rbNotEncode->setChecked(true);
            break;
        case config::EncryptionSetting::Classic:
            rbEncode->setChecked(true);
            break;
        case config::EncryptionSetting::Strong:
            rbStrongEncode->setChecked(true);
            break;
    }
    // The position in the array is the compression level, so the order must match the numbers
    // btnOkClick writes: rbNormalCompress sits at index 2 and is saved as 2. A level that cannot
    // be read selects index 0, no compression.
    const std::array<QRadioButton*, config::MaxCompressionLevel + 1> levels{rbNoCompress, rbFaster, rbNormalCompress,
                                                                            rbBest};
    levels.at(config::compressionLevel(stored).value_or(0))->setChecked(true);

    edtTempPath->setText(fromBytes(stored.TempFilePath));
    chkDelFile->setChecked(config::settingNumber(stored.IsDelFile) == 1);
    cboSelfUnlockTarget->setCurrentIndex(stored.SelfUnlockTarget == "windows" ? 1 : 0);
    // Set before the path, because setText below can run showKeyBoxFormat, which reads this flag
    // when the file has no password of its own to go by.
    storedStrong_ = stored.KeyBoxFormat == "strong";
    edtKeyBoxFile->setText(fromBytes(stored.KeyBoxFile));
    // Needed besides the signal from setText: with an empty stored path the text does not change,
    // nothing is emitted, and the check box would not reflect the default key box file.
    showKeyBoxFormat();
}

// An empty field stands for the default key box file, the same rule btnOkClick applies when it
// saves.
QString TfrmSeting::keyBoxPath() const {
    const QString path = edtKeyBoxFile->text();
    return path.isEmpty() ? fromBytes(config::defaultKeyBoxFile().string()) : path;
}

void TfrmSeting::showKeyBoxFormat() {
    // Both stay false when there is no file or it cannot be opened. The check box is then enabled
    // and shows the choice for new key boxes.
    bool strong = false;
    bool hasPassword = false;
    if (isFile(keyBoxPath())) {
        try {
            keybox::KeyBoxFile file =
                keybox::KeyBoxFile::open(toPath(keyBoxPath()), {std::chrono::milliseconds(200), {}});
            strong = keybox::isStrongKeyBox(file);
            // A file that still needs a password, or a foreign one, is not treated as an existing
            // classic key box, so the stored choice is shown for it.
            hasPassword = !keybox::needsPassword(file) && !keybox::isForeignFile(file);
            file.close();
        } catch (const std::exception&) {
            // Busy or unreadable: told when the box is used.
        }
    }
    chkStrongKeyBox->setEnabled(!strong);
    // A strong file is checked and, by the line above, fixed. A classic file with a password is
    // unchecked whatever is stored, since checking it is what starts the upgrade: with
    // storedStrong_ true this gives false || (false && true), that is false. In the remaining
    // cases the stored choice decides.
    chkStrongKeyBox->setChecked(strong || (!hasPassword && storedStrong_));
    chkStrongKeyBox->setToolTip(
        strong ? QCoreApplication::translate("TfrmSeting", "This key box is a strong key box already.")
        : hasPassword
            ? QCoreApplication::translate(
                  "TfrmSeting", "Checking it turns this key box into a strong one, after asking its password.")
            : QCoreApplication::translate("TfrmSeting", "A new key box is made strong."));
}

void TfrmSeting::chkStrongKeyBoxClick(bool checked) {
    // Kept even when nothing else happens, as showKeyBoxFormat falls back on it for new key boxes
    // when the path changes. Unchecking ends on the next line: no step here turns a strong key box
    // back into a classic one.
    storedStrong_ = checked;
    if (!checked || !isFile(keyBoxPath())) return;
    const std::filesystem::path path = toPath(keyBoxPath());
    // Declared outside the try block because the password dialog's verifier refers to it. Holding
    // a copy of record 0 lets the file be closed before the dialog opens, so it is not held while
    // the user types.
    keybox::KeyBoxRecord first;
    try {
        keybox::KeyBoxFile file = keybox::KeyBoxFile::open(path);
        const bool classicWithPassword =
            !keybox::isStrongKeyBox(file) && !keybox::isForeignFile(file) && !keybox::needsPassword(file);
        if (classicWithPassword) first = file.read(0);
        file.close();
        if (!classicWithPassword) return;  // a new key box is made strong
    } catch (const std::exception& error) {
        chkStrongKeyBox->setChecked(false);
        showError(this, QCoreApplication::translate("TfrmSeting", "The key box file could not be read.\n%1")
                            .arg(QString::fromUtf8(error.what())));
        return;
    }

    QString password;
    {
        TfrmPwd dialog(this);
        dialog.setWindowTitle(QCoreApplication::translate("TfrmSeting", "Make the key box strong"));
        dialog.Mode = QStringLiteral("PASS");
        dialog.hideConfirmation();
        // The typed text is compared with the copied record inside the dialog, unlike in
        // btnResetPwdClick, which checks after its dialog has closed.
        dialog.setVerifier(
            [&first](const QString& typed) { return keybox::passwordMatches(first, typed.toStdString()); },
            ui(keybox::messages::PasswordError));
        dialog.exec();
        password = dialog.Password;
    }
    // No password means the upgrade was called off. The remembered choice is cleared along with
    // the check box, or the next change of path could show a strong choice the user has just given
    // up. setChecked does not emit clicked, so this slot is not entered again.
    if (password.isEmpty()) {
        chkStrongKeyBox->setChecked(false);
        storedStrong_ = false;
        return;
    }
    try {
        // Override cursors are stacked, so this one needs its own restore on both ways out: after
        // a successful upgrade and in the catch block. Both restore before the message box
        // appears, which would otherwise show the wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const keybox::UpgradeResult result =
            keybox::UpgradeKeyBox(path, password.toStdString(), config::SysConfig.ScrambleTable, false);
        QApplication::restoreOverrideCursor();
        showPlainMessage(
            this, QCoreApplication::translate("TfrmSeting", "The key box is a strong key box now. Notes kept: %1")
                      .arg(result.notes));
    } catch (const std::exception& error) {
        QApplication::restoreOverrideCursor();
        chkStrongKeyBox->setChecked(false);
        storedStrong_ = false;
        showError(this, QCoreApplication::translate("TfrmSeting", "The key box could not be made strong.\n%1")
                            .arg(QString::fromUtf8(error.what())));
        return;
    }
    // Reads the format from the file again instead of assuming it, which leaves the check box of
    // an upgraded key box checked and disabled.
    showKeyBoxFormat();
}

void TfrmSeting::clearPasswordChange() {
    NewPassword.clear();
    OldPassword.clear();
    KeyBoxOfPassword.clear();
}

void TfrmSeting::btnOkClick() {
    // Collected in a local record and checked step by step. Each failed check returns with the
    // dialog still open and nothing written, so the stored settings are replaced as a whole or not
    // at all by this method.
    config::TSysConfigRec settings;
    config::setEncryption(settings, rbNotEncode->isChecked()      ? config::EncryptionSetting::None
                                    : rbStrongEncode->isChecked() ? config::EncryptionSetting::Strong
                                                                  : config::EncryptionSetting::Classic);
    // The buttons exclude one another, so at most one test below applies; with rbNoCompress
    // checked the level stays 0.
    int level = 0;
    if (rbFaster->isChecked()) level = 1;
    if (rbNormalCompress->isChecked()) level = 2;
    if (rbBest->isChecked()) level = 3;
    config::setCompressionLevel(settings, level);

    QString tempFolder = edtTempPath->text();
    // An empty field is saved as the actual path of the system's folder, not as an empty text, and
    // has to pass the same check as a chosen one.
    if (tempFolder.isEmpty()) tempFolder = fromBytes(config::systemTempFolder());
    if (!isFolder(tempFolder)) {
        showPlainMessage(this, ui(messages::TempFolderMissing));
        return;
    }
    settings.TempFilePath = QFile::encodeName(tempFolder).toStdString();

    // The hidden check box carries the flag through: a stored value that reads as 1 is written
    // back as "1", everything else as "0".
    settings.IsDelFile = chkDelFile->isChecked() ? "1" : "0";
    settings.SelfUnlockTarget = cboSelfUnlockTarget->currentData().toString().toStdString();
    // Saves what the check box shows, so the format of an existing key box with a password
    // outweighs the choice stored before: a classic one saves "classic".
    settings.KeyBoxFormat = chkStrongKeyBox->isChecked() ? "strong" : "classic";

    QString keyBoxFile = edtKeyBoxFile->text();
    if (keyBoxFile.isEmpty()) keyBoxFile = fromBytes(config::defaultKeyBoxFile().string());
    // The file must exist, the default one included; otherwise Ok is refused and the dialog stays
    // open.
    if (!isFile(keyBoxFile)) {
        showPlainMessage(this, ui(keybox::messages::FileMissing));
        return;
    }
    settings.KeyBoxFile = QFile::encodeName(keyBoxFile).toStdString();

    try {
        config::WriteSysConfig(settings);
    } catch (const std::exception& error) {
        showError(this, QCoreApplication::translate("TfrmSeting", "The settings could not be saved.\n%1")
                            .arg(QString::fromUtf8(error.what())));
        return;
    }
    // Reached only after the write succeeded. Unlike reject, it leaves a verified password change
    // in place for the caller to read.
    accept();
}

void TfrmSeting::btnCancelClick() {
    reject();
}

void TfrmSeting::reject() {
    // Cleared before the dialog ends, so the caller finds an empty new password and does not touch
    // the key box.
    clearPasswordChange();
    QDialog::reject();
}

void TfrmSeting::btnViewClick() {
    // Starts empty, and so does the root, so the browser opens in the home folder and not in the
    // temporary folder shown now. The field changes only after a choice.
    QString folder;
    if (BrowseForFolder(ui(messages::SelectTargetFolder), QString(), folder)) edtTempPath->setText(folder);
}

void TfrmSeting::btnResetTempFoldClick() {
    edtTempPath->setText(fromBytes(config::systemTempFolder()));
}

bool TfrmSeting::BrowseForFolder(const QString& title, const QString& root, QString& folder) {
    // This is the caller's own variable: a text that names no existing folder is emptied even if
    // the user then cancels.
    if (!isFolder(folder)) folder.clear();

    QFileDialog browser(this, title);
    browser.setObjectName(QStringLiteral("folderBrowser"));
    browser.setOption(QFileDialog::DontUseNativeDialog);
    browser.setOption(QFileDialog::ShowDirsOnly);
    browser.setFileMode(QFileDialog::Directory);
    if (!folder.isEmpty()) {
        browser.setDirectory(folder);
    } else {
        browser.setDirectory(root.isEmpty() ? QDir::homePath() : root);
    }
    if (browser.exec() != QDialog::Accepted) return false;
    const QStringList chosen = browser.selectedFiles();
    if (chosen.isEmpty()) return false;
    // Tidies the path before it is shown and stored: "/data/a/../b/" becomes "/data/b".
    folder = QDir::cleanPath(chosen.first());
    return true;
}

bool TfrmSeting::runKeyFileDialog(bool forBackup, QString& path) {
    // The dialog object is shared and keeps its state between runs, so the mode and the start
    // folder are set each time. A browse after a backup would otherwise still be a save dialog.
    dlgOpenKeyFile->setAcceptMode(forBackup ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    const QFileInfo current(edtKeyBoxFile->text());
    dlgOpenKeyFile->setDirectory(current.absolutePath());
    dlgOpenKeyFile->selectFile(forBackup ? QString() : current.fileName());
    if (dlgOpenKeyFile->exec() != QDialog::Accepted) return false;
    const QStringList chosen = dlgOpenKeyFile->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
    // Written only on success; after false the caller's path is unchanged.
    path = chosen.first();
    return true;
}

void TfrmSeting::btnSelectFileClick() {
    QString path;
    // Updates the field and, through textChanged, the format check box. The settings keep the old
    // path until Ok.
    if (runKeyFileDialog(false, path)) edtKeyBoxFile->setText(path);
}

void TfrmSeting::btnBackupClick() {
    // Takes the file named in the field now, even if that choice has not been saved yet.
    const QString source = edtKeyBoxFile->text();
    if (!isFile(source)) {
        showPlainMessage(this, ui(messages::FileNotFound));
        return;
    }
    QString target;
    if (!runKeyFileDialog(true, target)) return;
    try {
        copyWithoutOverwriting(toPath(source), toPath(target));
    } catch (const ECopyError& error) {
        showPlainMessage(this, backupFailureText(error));
        return;
    }
    showPlainMessage(this, ui(messages::BackupDone) + target);
}

void TfrmSeting::btnResetPwdClick() {
    const QString path = edtKeyBoxFile->text();
    if (!isFile(path)) {
        showPlainMessage(this, ui(keybox::messages::FileNotSet));
        return;
    }

    // Read now and checked after the password dialog: the file is not kept
    // open (and locked) while the user types.
    keybox::KeyBoxRecord first;
    // Decides how the old password is checked: a classic key box against the copy of record 0, a
    // strong one by opening the file again after the dialog. It also decides whether the dialog
    // admits long passwords.
    bool strong = false;
    try {
        keybox::KeyBoxFile file = keybox::KeyBoxFile::open(toPath(path));
        if (keybox::needsPassword(file)) {
            // Closed before the message box, so that the file is not held open until the user
            // answers it.
            file.close();
            showPlainMessage(this, ui(keybox::messages::NoRecord));
            return;
        }
        strong = keybox::isStrongKeyBox(file);
        if (!strong) first = file.read(0);
        file.close();
    } catch (const std::exception& error) {
        showError(this, QCoreApplication::translate("TfrmSeting", "The key box file could not be read.\n%1")
                            .arg(QString::fromUtf8(error.what())));
        return;
    }

    QString oldPassword;
    QString newPassword;
    {
        TfrmPwd dialog(this);
        dialog.setWindowTitle(ui(keybox::messages::ChangeTitle));
        dialog.Mode = QStringLiteral("INIT");
        dialog.showOldPassword();
        dialog.showStrength();
        if (strong) dialog.allowLongPasswords();
        dialog.exec();
        oldPassword = dialog.OldPassword;
        newPassword = dialog.Password;
    }
    // An empty old password is taken as a cancelled dialog. Returning here, or after a failed
    // check below, leaves the three public fields alone, so a change verified earlier stays
    // pending.
    if (oldPassword.isEmpty()) return;

    bool matches = false;
    try {
        if (strong) {
            // The strong box's password key is derived to check it.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            keybox::KeyBoxFile file = keybox::KeyBoxFile::open(toPath(path));
            matches = keybox::passwordMatches(file, oldPassword.toStdString());
            file.close();
            QApplication::restoreOverrideCursor();
        } else {
            matches = keybox::passwordMatches(first, oldPassword.toStdString());
        }
    } catch (const std::exception& error) {
        // Also reached from the classic branch, which sets no cursor; Qt ignores a restore when no
        // override is active.
        QApplication::restoreOverrideCursor();
        showError(this, QCoreApplication::translate("TfrmSeting", "The key box file could not be read.\n%1")
                            .arg(QString::fromUtf8(error.what())));
        return;
    }
    if (!matches) {
        showPlainMessage(this, ui(keybox::messages::OldPasswordError));
        return;
    }
    // Only noted here: Ok keeps the change, Cancel drops it, and a second reset replaces it. The
    // path is kept with the passwords because the user can still browse to another key box before
    // pressing Ok.
    NewPassword = newPassword;
    OldPassword = oldPassword;
    KeyBoxOfPassword = path;
}

}  // namespace kelvora::app
