// Drives the options dialog headlessly: loading Kelvora.ini, the checks of
// Ok, the folder and file dialogs, the key box backup and the preparation of
// a key box password change, and the "Settings" command that applies it.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include "tests/support/KeyBoxes.h"
#include "tests/support/Widgets.h"

#include "SettingsTestSupport.h"
#include "app/common/AppSetup.h"
#include "app/keybox/TfrmPwd.h"
#include "app/settings/BackupFailure.h"
#include "app/settings/SettingsCommands.h"
#include "app/settings/TfrmSeting.h"
#include "core/config/SysConfig.h"
#include "core/crypto/Scramble.h"
#include "core/io/FileCopy.h"
#include "core/io/FileStream.h"
#include "core/locked/Batch.h"
#include "core/locked/LockWorker.h"
#include "core/locked/LockedFileTrailer.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/KeyBoxPassword.h"

using kelvora::app::TfrmPwd;
using kelvora::app::TfrmSeting;
using namespace kelvora::guitest;
using kelvora::testing::child;

namespace {

// QFile::encodeName gives the bytes Qt itself uses for a file name, so the library opens the same
// file as QFile does for names outside ASCII too.
std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A key box under `password` holding one item "mail" with the text "secret".
void makeKeyBox(const QString& path, const std::string& password) {
    kelvora::testing::makeKeyBox(toPath(path), password, {{"mail", "secret"}});
}

// The item text "mail" of the key box when `password` opens it, else nothing.
std::optional<std::string> openedText(const QString& path, const std::string& password) {
    kelvora::keybox::KeyBox box(toPath(path), kelvora::crypto::defaultScrambleTable());
    // A refused password ends here with nullopt. Tests compare against std::nullopt to show that a
    // password no longer opens the box.
    if (!box.unlock(password)) return std::nullopt;
    // The text is copied into a string of its own before close(), so the value returned does not
    // depend on the open box.
    std::optional<std::string> text = box.text("mail");
    box.close();
    return text;
}

// The keys of section COMMON in the order the file holds them.
QStringList commonKeys(const QByteArray& ini) {
    // One pass over the lines with a flag for the section: for "[Window]", "Width=800",
    // "[COMMON]", "Encryption=1" the flag is false at Width and true at Encryption, so the result
    // is just "Encryption".
    QStringList keys;
    bool inCommon = false;
    for (const QByteArray& raw : ini.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // A section line of any name sets the flag anew, so the keys of a section that follows
        // COMMON are left out.
        if (line.startsWith('[')) {
            inCommon = line.compare(QStringLiteral("[COMMON]"), Qt::CaseInsensitive) == 0;
        } else if (inCommon && line.contains('=')) {
            // Cuts at the first '=', so a value that itself holds '=' does not change the key.
            keys << line.section('=', 0, 0).trimmed();
        }
    }
    return keys;
}

// Finds the first line in the whole file with this key, in any letter case, without looking at
// sections. The key asked for must therefore not occur in another section before COMMON.
QString commonValue(const QByteArray& ini, const QString& key) {
    for (const QByteArray& raw : ini.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.section('=', 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            // Takes everything after the first '=', so "KeyBoxFile=/a=b" yields "/a=b".
            return line.section('=', 1).trimmed();
        }
    }
    // A missing key gives a null string, which compares equal to an empty one: a test that expects
    // an empty value cannot tell the two apart.
    return QString();
}

// Types the three passwords into the password dialog and presses its Ok.
void answerPasswordDialog(QWidget* modal, const QString& oldPassword, const QString& newPassword, QString* title) {
    // The cast gives null when another window came up than the script expected, and the next line
    // checks that before the pointer is used.
    auto* dialog = qobject_cast<TfrmPwd*>(modal);
    KELVORA_REQUIRE_MODAL(dialog != nullptr, modal);
    *title = dialog->windowTitle();
    // The strong key box upgrade uses the same dialog class and types into edt1 alone. A visible
    // edtOldPwd shows that this is the form for changing a password.
    KELVORA_REQUIRE_MODAL(child<QLineEdit>(dialog, "edtOldPwd")->isVisible(), modal);
    QTest::keyClicks(child<QLineEdit>(dialog, "edtOldPwd"), oldPassword);
    QTest::keyClicks(child<QLineEdit>(dialog, "edt1"), newPassword);
    // Both fields get the same text, so this helper does not reach the case of two new passwords
    // that differ.
    QTest::keyClicks(child<QLineEdit>(dialog, "edt2"), newPassword);
    QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
}

// Runs `action` from the event loop rather than inside the current script
// step: a step that opens a nested modal window must return first, so that
// the script can answer that window.
void later(QWidget* context, std::function<void()> action) {
    // With `context` given, Qt drops the call if that object is destroyed before the timer fires,
    // so `action` may use the dialog it passes as context.
    QTimer::singleShot(0, context, std::move(action));
}

// Clicks a radio button on its indicator, where a user clicks.
void clickRadio(QRadioButton* radio) {
    // A radio button reacts on its indicator and label, not on its whole width. In a button
    // stretched by the layout the centre, where mouseClick aims by default, can miss both; with a
    // height of 20 this clicks at (6, 10).
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}

// The Encryption and Compression fields of a locked file's trailer.
QString lockedFormat(const QString& path) {
    // Reads the format back from the file itself, so a test sees what the batch really used and
    // not what the settings say. "1/0" means Encryption 1 and Compression 0.
    kelvora::FileStream stream(toPath(path), kelvora::FileStream::Mode::Read);
    const kelvora::locked::LockedFileTrailer trailer = kelvora::locked::readTrailer(stream);
    stream.close();
    return QString::fromStdString(trailer.Encryption + "/" + trailer.Compression);
}

// Holds a worker thread until the test lets it go.
class Gate {
public:
    // Called on the worker thread. It marks its arrival under the mutex and then sleeps; the
    // condition variable releases the mutex meanwhile, so that reached() and open() can take it.
    // The predicate covers spurious wake-ups and a gate opened before the worker came: then it
    // does not sleep at all.
    void wait() {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Meant to be polled from the test's thread. It stays true after the gate has opened, since
    // nothing sets waiting_ back.
    bool reached() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    // The flag changes under the mutex, so a worker that has just tested the predicate and is
    // about to sleep cannot miss the notification.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Both flags are guarded by mutex_ and go only from false to true. A Gate therefore holds a
    // worker once; after open() a later wait() passes straight through.
    bool waiting_ = false;
    bool open_ = false;
};

// Joins the names of all checked buttons instead of stopping at the first. No choice gives an
// empty string and two choices give two names run together, so comparing with one name also proves
// that exactly one button is checked.
QString checkedIn(const QGroupBox* group) {
    QString names;
    for (const QRadioButton* radio : group->findChildren<QRadioButton*>()) {
        if (radio->isChecked()) names += radio->objectName();
    }
    return names;
}

}  // namespace

// Qt Test calls init before and cleanup after each test function, and for a test with a _data slot
// once per row, so no row sees files of another. A test first writes Kelvora.ini and the key box
// it needs, then either builds TfrmSeting itself to look at the controls, or runs the "Settings"
// command to see what happens after the dialog closes. Modal windows are answered by a ModalScript
// set up beforehand.
class OptionsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsItsDefaultsWithoutASettingsFile();
    void showsStoredChoices_data();
    void showsStoredChoices();
    void okWritesTheChosenValues_data();
    void okWritesTheChosenValues();
    void okWritesTheFiveKeysInOrderAndKeepsOtherLines();
    void okWritesTheSelfUnlockTarget();
    void okRefusesAMissingTemporaryFolderUntilReset();
    void browseSuppliesTheTemporaryFolder();
    void okRefusesAKeyBoxFileThatDoesNotExist();
    void okFailingToSaveKeepsTheDialogOpen();

    void backupSaysWhatItDid_data();
    void backupSaysWhatItDid();
    void backupReadFailuresSayWhy_data();
    void backupReadFailuresSayWhy();

    void resetIsRefusedWithoutAPasswordRecord_data();
    void resetIsRefusedWithoutAPasswordRecord();
    void resetWithAWrongOldPasswordKeepsAnEarlierChange();
    void settingsCommandAppliesAVerifiedChangeOnlyOnOk_data();
    void settingsCommandAppliesAVerifiedChangeOnlyOnOk();
    void changeGoesToTheVerifiedFileOnly();
    void settingsCommandReportsAFailedChange();
    void settingsCommandReloadsTheSettings();
    void nextBatchUsesTheNewSettingsARunningOneKeepsItsOwn();

    void strongKeyBoxUpgradesTheClassicBoxAfterItsPassword();
    void strongKeyBoxIsTheChoiceForNewBoxes();

private:
    // Built from home_ on each call, so it is valid only between init and cleanup; outside them
    // home_ is null.
    QString iniPath() const { return home_->file(QStringLiteral("Kelvora.ini")); }
    // The key box the dialog shows when Kelvora.ini names none. Tests that need Ok to succeed put
    // a file here first, because Ok refuses a key box path that does not exist.
    QString keyBoxPath() const { return home_->file(QStringLiteral("MyBox.dat")); }
    // Runs the "Settings" command and presses "Reset key box password...";
    // answers the password dialog with `oldPassword` and "new password", then
    // `finish` goes on in the options dialog. `further` adds the answers to
    // the windows that come after.
    void resetThroughTheSettingsCommand(const QString& oldPassword, std::function<void(TfrmSeting*)> finish,
                                        const std::function<void(ModalScript&)>& further = {});
    // Runs the "Settings" command, clicks the two radio buttons and presses Ok.
    void chooseThroughTheSettingsCommand(const char* encryption, const char* compression);

    // Held by pointer so that init can replace it for each run.
    std::unique_ptr<TemporaryHome> home_;
    // Holds the files a test chooses in the dialogs or hands to a batch, under names that do not
    // mix with those in the home folder.
    std::unique_ptr<QTemporaryDir> work_;
};

void OptionsDialogTest::initTestCase() {
    // Runs once, before the first dialog is built.
    kelvora::app::setUpApplication(*qApp);
}

void OptionsDialogTest::init() {
    home_ = std::make_unique<TemporaryHome>();
    work_ = std::make_unique<QTemporaryDir>();
    // When a check in init fails, Qt Test does not run the test function, so no test works with an
    // empty folder path.
    QVERIFY(work_->isValid());
}

void OptionsDialogTest::cleanup() {
    // Released in the reverse order of their creation.
    work_.reset();
    home_.reset();
}

// The script is complete before the command starts, because runSettingsDialog returns only once
// the dialog has closed. For the same reason `finish` must end by closing the options dialog, by
// Ok or otherwise. `title` and `script` may be captured by reference, as they outlive that call.
void OptionsDialogTest::resetThroughTheSettingsCommand(const QString& oldPassword,
                                                       std::function<void(TfrmSeting*)> finish,
                                                       const std::function<void(ModalScript&)>& further) {
    QString title;
    ModalScript script;
    script
        .then([finish](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmSeting*>(modal);
            KELVORA_REQUIRE_MODAL(dialog != nullptr, modal);
            // The click must not happen inside this step: it opens the password dialog, which the
            // next step answers. `finish` is captured by value because the timer runs it after
            // this step has returned.
            later(dialog, [dialog, finish] {
                // Returns only when the password dialog has been answered and closed, so `finish`
                // meets the options dialog with the verified change already in it.
                QTest::mouseClick(child<QPushButton>(dialog, "btnResetPwd"), Qt::LeftButton);
                finish(dialog);
            });
        })
        .then([&](QWidget* modal) { answerPasswordDialog(modal, oldPassword, "new password", &title); });
    // Further steps go in after the password answer and before the command runs: steps are used in
    // the order they were added, and nothing can be added while the command blocks.
    if (further) further(script);
    kelvora::app::runSettingsDialog(nullptr);
    // Fails if a window that a step was waiting for did not come up.
    QVERIFY(script.finished());
}

// Ok closes the dialog only if the key box file exists, so callers write at least an empty
// MyBox.dat first. Otherwise a message the script does not expect would come up.
void OptionsDialogTest::chooseThroughTheSettingsCommand(const char* encryption, const char* compression) {
    ModalScript script;
    script.then([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmSeting*>(modal);
        KELVORA_REQUIRE_MODAL(dialog != nullptr, modal);
        // These clicks and the one on Ok open no further window here, so they can stand in the
        // step itself without later().
        clickRadio(child<QRadioButton>(dialog, encryption));
        clickRadio(child<QRadioButton>(dialog, compression));
        QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    });
    kelvora::app::runSettingsDialog(nullptr);
    QVERIFY(script.finished());
}

void OptionsDialogTest::showsItsDefaultsWithoutASettingsFile() {
    TfrmSeting dialog;
    dialog.show();
    QVERIFY(child<QPushButton>(dialog, "btnOk")->isDefault());
    // Child widgets report isVisible() as false until their window is shown. After show() this
    // check proves that the check box itself is hidden; its stored value is still loaded and
    // tested below.
    QVERIFY(!child<QCheckBox>(dialog, "chkDelFile")->isVisible());

    // Opening the dialog does not create the file, so the values that follow are its defaults and
    // were not read from anywhere.
    QVERIFY(!QFile::exists(iniPath()));
    QCOMPARE(checkedIn(child<QGroupBox>(dialog, "grpEncode")), QStringLiteral("rbEncode"));
    QCOMPARE(checkedIn(child<QGroupBox>(dialog, "grpCompress")), QStringLiteral("rbNoCompress"));
    QVERIFY(!child<QCheckBox>(dialog, "chkDelFile")->isChecked());
    QCOMPARE(child<QLineEdit>(dialog, "edtTempPath")->text(),
             QString::fromStdString(kelvora::config::systemTempFolder()));
    QCOMPARE(child<QLineEdit>(dialog, "edtKeyBoxFile")->text(), keyBoxPath());
    // The path fields cannot be typed into; the tests change them through the buttons beside them.
    QVERIFY(child<QLineEdit>(dialog, "edtTempPath")->isReadOnly());
    QVERIFY(child<QLineEdit>(dialog, "edtKeyBoxFile")->isReadOnly());
    // Empty passwords mean that no key box password change is pending.
    QVERIFY(dialog.NewPassword.isEmpty() && dialog.OldPassword.isEmpty());
}

// A value counts only if it is a whole number in the known range; anything else falls back to the
// default, which is rbEncode, rbNoCompress and an unchecked box. "Compression=2.5" is thus not cut
// to 2, which would check rbNormalCompress, but shows rbNoCompress.
void OptionsDialogTest::showsStoredChoices_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("encryption");
    QTest::addColumn<QString>("compression");
    QTest::addColumn<bool>("delFile");

    // Plain pointers suffice because each row holds string literals, which live as long as the
    // program.
    struct Row {
        const char* name;
        const char* ini;
        const char* encryption;
        const char* compression;
        bool delFile;
    };
    for (const Row& row : {
             Row{"zeros", "[COMMON]\nEncryption=0\nCompression=0\nIsDelFile=0\n", "rbNotEncode", "rbNoCompress", false},
             Row{"fastest", "[COMMON]\nEncryption=1\nCompression=1\nIsDelFile=1\n", "rbEncode", "rbFaster", true},
             Row{"default", "[COMMON]\nCompression=2\n", "rbEncode", "rbNormalCompress", false},
             Row{"max", "[COMMON]\nCompression=3\n", "rbEncode", "rbBest", false},
             Row{"sevens", "[COMMON]\nEncryption=7\nCompression=7\nIsDelFile=7\n", "rbEncode", "rbNoCompress", false},
             Row{"negative", "[COMMON]\nEncryption=-1\nCompression=-1\nIsDelFile=-1\n", "rbEncode", "rbNoCompress",
                 false},
             Row{"not whole numbers", "[COMMON]\nEncryption=none\nCompression=2.5\nIsDelFile=1x\n", "rbEncode",
                 "rbNoCompress", false},
             Row{"empty values", "[COMMON]\nEncryption=\nCompression=\nIsDelFile=\n", "rbEncode", "rbNoCompress",
                 false},
             Row{"names in another case", "[common]\nENCRYPTION=0\ncompression=3\nisdelfile=1\n", "rbNotEncode",
                 "rbBest", true},
             Row{"strong", "[COMMON]\nEncryption=2\nCompression=1\n", "rbStrongEncode", "rbFaster", false},
             Row{"other section only", "[OTHER]\nEncryption=0\nCompression=3\n", "rbEncode", "rbNoCompress", false},
         }) {
        // The conversions matter: QFETCH asks for the very type that addColumn declared, so the
        // ini text must enter the row as a QByteArray.
        QTest::newRow(row.name) << QByteArray(row.ini) << QString::fromLatin1(row.encryption)
                                << QString::fromLatin1(row.compression) << row.delFile;
    }
}

void OptionsDialogTest::showsStoredChoices() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, encryption);
    QFETCH(QString, compression);
    QFETCH(bool, delFile);
    // Must come before the dialog is built. The test never calls show(), so the controls have to
    // be filled by the constructor.
    writeBytes(iniPath(), ini);

    TfrmSeting dialog;
    QCOMPARE(checkedIn(child<QGroupBox>(dialog, "grpEncode")), encryption);
    QCOMPARE(checkedIn(child<QGroupBox>(dialog, "grpCompress")), compression);
    QCOMPARE(child<QCheckBox>(dialog, "chkDelFile")->isChecked(), delFile);
}

// Between them the rows use each of the three encryption and four compression buttons at least
// once.
void OptionsDialogTest::okWritesTheChosenValues_data() {
    // Each radio button and the value it stores.
    QTest::addColumn<QString>("encryptionRadio");
    QTest::addColumn<int>("encryption");
    QTest::addColumn<QString>("compressionRadio");
    QTest::addColumn<int>("compression");

    QTest::newRow("none, none") << "rbNotEncode" << 0 << "rbNoCompress" << 0;
    QTest::newRow("encrypted, fastest") << "rbEncode" << 1 << "rbFaster" << 1;
    QTest::newRow("encrypted, default") << "rbEncode" << 1 << "rbNormalCompress" << 2;
    QTest::newRow("strong, max") << "rbStrongEncode" << 2 << "rbBest" << 3;
    QTest::newRow("none, max") << "rbNotEncode" << 0 << "rbBest" << 3;
}

void OptionsDialogTest::okWritesTheChosenValues() {
    QFETCH(QString, encryptionRadio);
    QFETCH(int, encryption);
    QFETCH(QString, compressionRadio);
    QFETCH(int, compression);
    // An empty file is enough, since Ok asks for the key box to exist and not for any content.
    writeBytes(keyBoxPath(), QByteArray());

    TfrmSeting dialog;
    dialog.show();
    clickRadio(dialog.findChild<QRadioButton*>(encryptionRadio));
    clickRadio(dialog.findChild<QRadioButton*>(compressionRadio));
    // An empty result means that Ok brought up no message. The dialog's result, checked next,
    // tells that it really closed as accepted.
    QCOMPARE(clickForPlainMessage(child<QPushButton>(dialog, "btnOk")), QString());

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QByteArray ini = readBytes(iniPath());
    QCOMPARE(commonValue(ini, "Encryption"), QString::number(encryption));
    QCOMPARE(commonValue(ini, "Compression"), QString::number(compression));

    // What was written is what the next dialog shows.
    TfrmSeting again;
    // Reading through a second dialog closes the circle from button to file to button, so a value
    // written but not understood on loading would fail here.
    QCOMPARE(checkedIn(child<QGroupBox>(again, "grpEncode")), encryptionRadio);
    QCOMPARE(checkedIn(child<QGroupBox>(again, "grpCompress")), compressionRadio);
}

void OptionsDialogTest::okWritesTheFiveKeysInOrderAndKeepsOtherLines() {
    writeBytes(keyBoxPath(), QByteArray());
    // Another section and a comment stand before COMMON, and its keys come in another order than
    // the dialog writes them: existing lines must be changed in place and foreign ones left alone.
    writeBytes(iniPath(), "; written by hand\n[Window]\nWidth=800\n\n[COMMON]\nKeyBoxFile=" + keyBoxPath().toUtf8() +
                              "\nCompression=7\nEncryption=7\nIsDelFile=7\n");

    TfrmSeting dialog;
    dialog.show();
    QCOMPARE(clickForPlainMessage(child<QPushButton>(dialog, "btnOk")), QString());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // Stored "7"s were shown as "Encryption", "None" and unchecked, and are
    // written back as such.
    const QByteArray ini = readBytes(iniPath());
    QCOMPARE(commonValue(ini, "Encryption"), QStringLiteral("1"));
    QCOMPARE(commonValue(ini, "Compression"), QStringLiteral("0"));
    QCOMPARE(commonValue(ini, "IsDelFile"), QStringLiteral("0"));
    QCOMPARE(commonValue(ini, "TempFilePath"), QString::fromStdString(kelvora::config::systemTempFolder()));
    QCOMPARE(commonValue(ini, "KeyBoxFile"), keyBoxPath());
    // Compares the start of the file byte for byte, so the comment, the foreign section and their
    // order must all survive.
    QVERIFY(ini.startsWith("; written by hand\n[Window]\nWidth=800\n"));

    // A file without the keys gets them in the order Encryption,
    // Compression, TempFilePath, IsDelFile, KeyBoxFile.
    QFile::remove(iniPath());
    // With Kelvora.ini gone this dialog shows the defaults again. Its key box is then MyBox.dat,
    // which was written above, so Ok accepts it.
    TfrmSeting fresh;
    fresh.show();
    QCOMPARE(clickForPlainMessage(child<QPushButton>(fresh, "btnOk")), QString());
    // SelfUnlockTarget and KeyBoxFormat follow those five, written by Ok although nothing was
    // chosen for them. A new setting that Ok stores in this section has to be added here at its
    // place.
    QCOMPARE(commonKeys(readBytes(iniPath())), QStringList({"Encryption", "Compression", "TempFilePath", "IsDelFile",
                                                            "KeyBoxFile", "SelfUnlockTarget", "KeyBoxFormat"}));
}

void OptionsDialogTest::okWritesTheSelfUnlockTarget() {
    writeBytes(keyBoxPath(), QByteArray());
    writeBytes(iniPath(), "[COMMON]\nKeyBoxFile=" + keyBoxPath().toUtf8() + "\nSelfUnlockTarget=windows\nMine=1\n");
    // The second pass starts from the file the first one left: "windows" is shown and "linux"
    // chosen, then a new dialog must show "linux" and is set back to "windows". The order of the
    // pairs therefore matters.
    for (const auto& [shown, chosen] : {std::pair{"windows", "linux"}, {"linux", "windows"}}) {
        TfrmSeting dialog;
        dialog.show();
        auto* target = dialog.findChild<QComboBox*>(QStringLiteral("cboSelfUnlockTarget"));
        QVERIFY(target);
        QCOMPARE(target->currentData().toString(), QString::fromLatin1(shown));
        // Finds the entry by its data, the word stored in the file, so the test does not depend on
        // the label shown to the user.
        target->setCurrentIndex(target->findData(QString::fromLatin1(chosen)));
        QCOMPARE(clickForPlainMessage(child<QPushButton>(dialog, "btnOk")), QString());
        const QByteArray ini = readBytes(iniPath());
        QCOMPARE(commonValue(ini, "SelfUnlockTarget"), QString::fromLatin1(chosen));
        // A key the dialog does not know outlives both rewrites of the section.
        QCOMPARE(commonValue(ini, "Mine"), QStringLiteral("1"));
    }
}

void OptionsDialogTest::okRefusesAMissingTemporaryFolderUntilReset() {
    const QString gone = work_->filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkdir(gone));
    // Both paths are wrong by the time Ok is pressed, so the messages reveal the order of the
    // checks: the temporary folder first, the key box only once the folder is right.
    const QByteArray ini =
        "[COMMON]\nTempFilePath=" + gone.toUtf8() + "\nKeyBoxFile=" + work_->filePath("none.dat").toUtf8() + "\n";
    writeBytes(iniPath(), ini);
    QVERIFY(QDir().rmdir(gone));

    TfrmSeting dialog;
    dialog.show();
    // A stored folder that has vanished is shown as it stands and is not silently replaced by the
    // system's; Ok then turns it away.
    QCOMPARE(child<QLineEdit>(dialog, "edtTempPath")->text(), gone);
    QCOMPARE(child<QLineEdit>(dialog, "edtKeyBoxFile")->text(), work_->filePath("none.dat"));

    // Both paths are wrong: the folder is named first, nothing is written,
    // the dialog stays open with its controls as they were.
    QCOMPARE(clickForPlainMessage(child<QPushButton>(dialog, "btnOk")),
             QStringLiteral("Path Error,Temporary directory does not exist!"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(child<QLineEdit>(dialog, "edtTempPath")->text(), gone);
    QCOMPARE(readBytes(iniPath()), ini);

    // Resetting fills in the field and writes nothing: the file is still compared with its first
    // content after the next Ok, which is refused for the key box.
    QTest::mouseClick(child<QPushButton>(dialog, "btnResetTempFold"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(dialog, "edtTempPath")->text(),
             QString::fromStdString(kelvora::config::systemTempFolder()));
    QCOMPARE(clickForPlainMessage(child<QPushButton>(dialog, "btnOk")),
             QStringLiteral("error,Key box file not exists"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(readBytes(iniPath()), ini);
}

void OptionsDialogTest::browseSuppliesTheTemporaryFolder() {
    writeBytes(keyBoxPath(), QByteArray());
    const QString chosen = work_->filePath(QStringLiteral("temp files"));
    QVERIFY(QDir().mkdir(chosen));

    TfrmSeting dialog;
    dialog.show();
    QString title;
    ModalScript script;
    // Set up before the click, because mouseClick does not return while the folder dialog is open.
    script.then([&](QWidget* modal) { choosePath(modal, chosen, &title); });
    QTest::mouseClick(child<QPushButton>(dialog, "btnView"), Qt::LeftButton);
    QVERIFY(script.finished());
    QCOMPARE(title, QStringLiteral("Select a target directory"));
    QCOMPARE(child<QLineEdit>(dialog, "edtTempPath")->text(), chosen);

    // Cancelling the browser keeps the folder shown.
    ModalScript cancel;
    cancel.pressEscape();
    QTest::mouseClick(child<QPushButton>(dialog, "btnView"), Qt::LeftButton);
    QVERIFY(cancel.finished());
    QCOMPARE(child<QLineEdit>(dialog, "edtTempPath")->text(), chosen);

    // The temporary folder exists and so does the default key box, so both checks of Ok pass. The
    // space in the folder name must come through the file unchanged.
    QCOMPARE(clickForPlainMessage(child<QPushButton>(dialog, "btnOk")), QString());
    QCOMPARE(commonValue(readBytes(iniPath()), "TempFilePath"), chosen);
}

void OptionsDialogTest::okRefusesAKeyBoxFileThatDoesNotExist() {
    writeBytes(keyBoxPath(), QByteArray());
    const QString missing = work_->filePath(QStringLiteral("other box.dat"));

    TfrmSeting dialog;
    dialog.show();
    ModalScript script;
    // The file dialog lets a name through that does not exist yet; the refusal comes from Ok.
    script.then([&](QWidget* modal) { choosePath(modal, missing); });
    QTest::mouseClick(child<QPushButton>(dialog, "btnSelectFile"), Qt::LeftButton);
    QVERIFY(script.finished());
    QCOMPARE(child<QLineEdit>(dialog, "edtKeyBoxFile")->text(), missing);

    QCOMPARE(clickForPlainMessage(child<QPushButton>(dialog, "btnOk")),
             QStringLiteral("error,Key box file not exists"));
    QVERIFY(dialog.isVisible());
    // A refused Ok leaves no trace: neither the settings file nor the missing key box is created.
    QVERIFY(!QFile::exists(iniPath()));
    QVERIFY(!QFile::exists(missing));

    // Once the file exists, the same choice is saved.
    writeBytes(missing, QByteArray());
    // Uses the same dialog again, which shows that the refusal left it in working order with the
    // choice still in the field.
    QCOMPARE(clickForPlainMessage(child<QPushButton>(dialog, "btnOk")), QString());
    QCOMPARE(commonValue(readBytes(iniPath()), "KeyBoxFile"), missing);
}

void OptionsDialogTest::okFailingToSaveKeepsTheDialogOpen() {
    writeBytes(keyBoxPath(), QByteArray());
    // A folder where Kelvora.ini should be: the file cannot be replaced.
    QVERIFY(QDir().mkdir(iniPath()));

    TfrmSeting dialog;
    dialog.show();
    QString text;
    ModalScript script;
    script.answerMessage(QMessageBox::Ok, &text);
    QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    QVERIFY(script.finished());
    // Checks the opening sentence only, since the text may go on with details of the failure.
    QVERIFY2(text.startsWith(QStringLiteral("The settings could not be saved.")), qPrintable(text));
    QVERIFY(dialog.isVisible());
}

// Each row names the key box the settings hold and the backup target the
// file dialog is given, both in a folder that holds a key box "box.dat", a
// file "precious.txt", a folder "folder" and a dangling link "dangling"; %1
// in the message is that folder. Nothing in the folder changes but the copy.
void OptionsDialogTest::backupSaysWhatItDid_data() {
    QTest::addColumn<QString>("keyBox");
    QTest::addColumn<QString>("target");  // empty: no file dialog may open
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("copied");

    QTest::newRow("new file") << "box.dat"
                              << "box backup.dat"
                              << "Backup to the file: %1/box backup.dat" << true;
    // The backup never replaces a file, and the dialog says so in a message instead of asking
    // whether to overwrite.
    QTest::newRow("existing file") << "box.dat"
                                   << "precious.txt"
                                   << "Backup failed: the file \"%1/precious.txt\" already exists." << false;
    QTest::newRow("onto the key box itself") << "box.dat"
                                             << "box.dat"
                                             << "Backup failed: the file \"%1/box.dat\" already exists." << false;
    // An ordinary existence check follows links and reports a dangling one as missing, and a copy
    // relying on it could create the file the link points to. The row expects the link itself to
    // count as an existing target.
    QTest::newRow("target a dangling link") << "box.dat"
                                            << "dangling"
                                            << "Backup failed: the file \"%1/dangling\" already exists." << false;
    QTest::newRow("target folder missing") << "box.dat"
                                           << "no such folder/copy.dat"
                                           << "Backup failed: cannot write to the folder \"%1/no such folder\": No "
                                              "such file or directory."
                                           << false;
    // With the key box missing, the message comes before any question for a target, hence the null
    // target. A folder in its place, in the next row, is answered the same way.
    QTest::newRow("key box missing") << "gone.dat" << QString() << "File not Found" << false;
    QTest::newRow("key box a folder") << "folder" << QString() << "File not Found" << false;
}

void OptionsDialogTest::backupSaysWhatItDid() {
    QFETCH(QString, keyBox);
    QFETCH(QString, target);
    QFETCH(QString, message);
    QFETCH(bool, copied);
    QDir dir(work_->path());
    makeKeyBox(dir.filePath("box.dat"), "old password");
    writeBytes(dir.filePath("precious.txt"), "do not touch");
    QVERIFY(dir.mkdir("folder"));
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    writeBytes(iniPath(), "[COMMON]\nKeyBoxFile=" + dir.filePath(keyBox).toUtf8() + "\n");
    // Taken before the dialog opens, to compare with the key box afterwards and with the copy.
    const QByteArray box = readBytes(dir.filePath("box.dat"));
    // QDir::System is needed for the dangling link to be listed at all on Unix. The names are
    // sorted because the expected list gets the new name appended and is sorted the same way.
    const auto entries = [&dir] {
        QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    };
    // The state before the backup, plus the copy where one is due. Comparing whole listings also
    // finds a stray temporary file or a half-written copy.
    QStringList expected = entries();
    if (copied) {
        expected << target;
        expected.sort();
    }

    TfrmSeting dialog;
    dialog.show();
    QString shown;
    bool askedForTarget = false;
    ModalScript script;
    script
        .then([&](QWidget* modal) {
            // The first window is either the file dialog or already the final message, depending
            // on the row. The second step then answers the message that follows a file dialog.
            askedForTarget = qobject_cast<QFileDialog*>(modal) != nullptr;
            if (askedForTarget)
                choosePath(modal, dir.filePath(target));
            else
                answerPlainMessage(modal, &shown);
        })
        .then([&](QWidget* modal) { answerPlainMessage(modal, &shown); });
    QTest::mouseClick(child<QPushButton>(dialog, "btnBackup"), Qt::LeftButton);
    QCOMPARE(askedForTarget, !target.isEmpty());
    // Two windows use up both steps and leave 0 pending; a message at once uses one and leaves 1.
    QCOMPARE(script.pending(), askedForTarget ? 0 : 1);
    // Rows without %1, such as "File not Found", come through arg() unchanged.
    QCOMPARE(shown, message.arg(dir.path()));

    QCOMPARE(entries(), expected);
    QCOMPARE(readBytes(dir.filePath("box.dat")), box);
    QCOMPARE(readBytes(dir.filePath("precious.txt")), QByteArray("do not touch"));
    // The link's target must still not exist, so nothing was written through the link.
    QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
    if (copied) {
        const QString copy = dir.filePath(target);
        QCOMPARE(readBytes(copy), box);
        // The copy takes over the permissions of the key box, so a box readable by its owner alone
        // does not become readable by others through its backup.
        QCOMPARE(int(QFileInfo(copy).permissions()), int(QFileInfo(dir.filePath("box.dat")).permissions()));
        QCOMPARE(openedText(copy, "old password"), std::optional<std::string>("secret"));
    }
}

// Failures to read the key box, which the dialog's own check turns away
// before a copy starts unless the file goes or changes in between: the
// library's copy of each, worded as the dialog words it.
void OptionsDialogTest::backupReadFailuresSayWhy_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");

    QTest::newRow("source missing") << "gone.dat"
                                    << "Backup failed: cannot read \"%1/gone.dat\": No such file or directory.";
    // Opening a folder is reported as an error of its own and not as a missing file, so the two
    // rows expect different reasons after the same opening words.
    QTest::newRow("source a folder") << "folder"
                                     << "Backup failed: cannot read \"%1/folder\": Invalid argument.";
}

void OptionsDialogTest::backupReadFailuresSayWhy() {
    QFETCH(QString, source);
    QFETCH(QString, message);
    QDir dir(work_->path());
    QVERIFY(dir.mkdir("folder"));

    try {
        kelvora::copyWithoutOverwriting(toPath(dir.filePath(source)), toPath(dir.filePath("copy.dat")));
        // Reached only if nothing was thrown; QFAIL then records the failure and leaves the test.
        QFAIL("the copy succeeded");
    } catch (const kelvora::ECopyError& error) {
        QCOMPARE(kelvora::app::backupFailureText(error), message.arg(dir.path()));
    }
    // The folder holds what it held before: a copy that fails on its source leaves no empty
    // "copy.dat" behind.
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"folder"});
}

void OptionsDialogTest::resetIsRefusedWithoutAPasswordRecord_data() {
    QTest::addColumn<int>("size");  // -1: no file
    QTest::addColumn<QString>("message");

    // A missing file and a file too short for a record get different messages. An empty file and
    // one of 328 bytes are treated alike, so the test is not merely for emptiness.
    QTest::newRow("no file") << -1 << "Keybox file not exists, please set first";
    QTest::newRow("empty file") << 0 << "Keybox file have no record, do not need reset";
    QTest::newRow("part of a record") << 328 << "Keybox file have no record, do not need reset";
}

void OptionsDialogTest::resetIsRefusedWithoutAPasswordRecord() {
    QFETCH(int, size);
    QFETCH(QString, message);
    // -1 skips the write and leaves no file; 0 creates an empty one.
    if (size >= 0) writeBytes(keyBoxPath(), QByteArray(size, '\0'));

    TfrmSeting dialog;
    dialog.show();
    // The message comes in place of the password dialog, so the user is not asked for passwords
    // that could not be checked.
    QCOMPARE(clickForPlainMessage(child<QPushButton>(dialog, "btnResetPwd")), message);
    QVERIFY(dialog.NewPassword.isEmpty() && dialog.OldPassword.isEmpty());
    // The refused reset neither fills up nor shortens the file.
    if (size >= 0) QCOMPARE(readBytes(keyBoxPath()).size(), size);
}

void OptionsDialogTest::resetWithAWrongOldPasswordKeepsAnEarlierChange() {
    makeKeyBox(keyBoxPath(), "old password");
    // Compared again at the very end: pressing the reset button, whatever the answer, changes only
    // the dialog's fields and not the key box.
    const QByteArray before = readBytes(keyBoxPath());

    TfrmSeting dialog;
    dialog.show();
    QString title;
    ModalScript first;
    first.then([&](QWidget* modal) { answerPasswordDialog(modal, "old password", "first new", &title); });
    QTest::mouseClick(child<QPushButton>(dialog, "btnResetPwd"), Qt::LeftButton);
    QVERIFY(first.finished());
    QCOMPARE(title, QStringLiteral("Initialize KEYBOX password"));
    QCOMPARE(dialog.OldPassword, QStringLiteral("old password"));
    QCOMPARE(dialog.NewPassword, QStringLiteral("first new"));
    // Remembers which file the old password was checked against, since the user may choose another
    // key box before pressing Ok.
    QCOMPARE(dialog.KeyBoxOfPassword, keyBoxPath());

    // The file still holds the old password: the pending new one is wrong
    // as an old password, and the earlier change stays.
    QString message;
    ModalScript second;
    // The first step enters the wrong old password, the second answers the refusal. "second new"
    // must not end up in the dialog's fields.
    second.then([&](QWidget* modal) { answerPasswordDialog(modal, "first new", "second new", &title); })
        .then([&](QWidget* modal) { answerPlainMessage(modal, &message); });
    QTest::mouseClick(child<QPushButton>(dialog, "btnResetPwd"), Qt::LeftButton);
    QVERIFY(second.finished());
    QCOMPARE(message, QStringLiteral("Old password Error !"));
    QCOMPARE(dialog.OldPassword, QStringLiteral("old password"));
    QCOMPARE(dialog.NewPassword, QStringLiteral("first new"));

    // Cancelling the password dialog also leaves it as it was.
    ModalScript cancelled;
    // Cancelling goes the third way out of the password dialog, after a right and a wrong
    // password; the script has a single step because no message follows.
    cancelled.then([](QWidget* modal) {
        auto* pwd = qobject_cast<TfrmPwd*>(modal);
        KELVORA_REQUIRE_MODAL(pwd != nullptr, modal);
        QTest::mouseClick(child<QPushButton>(pwd, "btnCacel"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(dialog, "btnResetPwd"), Qt::LeftButton);
    QVERIFY(cancelled.finished());
    QCOMPARE(dialog.NewPassword, QStringLiteral("first new"));
    QCOMPARE(readBytes(keyBoxPath()), before);
}

// The words in the first column are matched by the test's `finish` function. A row with a word it
// does not know would leave the dialog open, so a new way of closing needs a branch there too.
void OptionsDialogTest::settingsCommandAppliesAVerifiedChangeOnlyOnOk_data() {
    QTest::addColumn<QString>("closing");
    QTest::addColumn<bool>("changed");

    QTest::newRow("Ok") << "ok" << true;
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("close box") << "close" << false;
    QTest::newRow("Escape") << "escape" << false;
}

void OptionsDialogTest::settingsCommandAppliesAVerifiedChangeOnlyOnOk() {
    QFETCH(QString, closing);
    QFETCH(bool, changed);
    makeKeyBox(keyBoxPath(), "old password");
    const QByteArray before = readBytes(keyBoxPath());

    // The box was made with "old password" and the blanks around it are typed on purpose: the "Ok"
    // row passes only if they are ignored.
    resetThroughTheSettingsCommand(" old password ", [closing](TfrmSeting* dialog) {
        if (closing == "ok") QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
        if (closing == "cancel") QTest::mouseClick(child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
        if (closing == "close") dialog->close();
        if (closing == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
    });

    if (changed) {
        // Both directions count: the new password opens the box with its note intact, and the old
        // one opens it no longer.
        QCOMPARE(openedText(keyBoxPath(), "new password"), std::optional<std::string>("secret"));
        QCOMPARE(openedText(keyBoxPath(), "old password"), std::nullopt);
    } else {
        // Equal bytes show that the key box was not even rewritten under the same password.
        QCOMPARE(readBytes(keyBoxPath()), before);
        QCOMPARE(openedText(keyBoxPath(), "old password"), std::optional<std::string>("secret"));
    }
}

void OptionsDialogTest::changeGoesToTheVerifiedFileOnly() {
    makeKeyBox(keyBoxPath(), "same password");
    const QString other = work_->filePath(QStringLiteral("other.dat"));
    // Both boxes share one password on purpose. A change sent to the wrong file would then succeed
    // and show up in the comparison below, where a different password would merely make it fail.
    makeKeyBox(other, "same password");
    const QByteArray otherBefore = readBytes(other);

    resetThroughTheSettingsCommand(
        "same password",
        [](TfrmSeting* dialog) {
            // Opens the file dialog, which is answered by the step added through `further`. The
            // click returns when that dialog has closed, so Ok comes after the path has changed.
            QTest::mouseClick(child<QPushButton>(dialog, "btnSelectFile"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
        },
        [&](ModalScript& script) { script.then([&](QWidget* modal) { choosePath(modal, other); }); });

    // The settings now name the other key box, but the change was verified
    // on the first one and is applied there alone.
    QCOMPARE(QString::fromStdString(kelvora::config::SysConfig.KeyBoxFile), other);
    QCOMPARE(readBytes(other), otherBefore);
    QCOMPARE(openedText(keyBoxPath(), "new password"), std::optional<std::string>("secret"));
}

void OptionsDialogTest::settingsCommandReportsAFailedChange() {
    makeKeyBox(keyBoxPath(), "old password");

    QString error;
    QByteArray changedMeanwhile;
    // The old password is right when the password dialog checks it; `finish` runs after that, so
    // the box changes between the check and the moment the change is applied.
    resetThroughTheSettingsCommand(
        "old password",
        [&](TfrmSeting* dialog) {
            // Another program gives the key box a new password while the
            // dialog is open: the verified old password no longer opens it.
            makeKeyBox(keyBoxPath(), "someone else's");
            // Taken after the other program's change and before Ok. The comparison at the end then
            // shows that the failed attempt wrote nothing over it.
            changedMeanwhile = readBytes(keyBoxPath());
            QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
        },
        [&](ModalScript& script) { script.answerMessage(QMessageBox::Ok, &error); });

    QVERIFY2(error.startsWith(QStringLiteral("The key box password was not changed")), qPrintable(error));
    QCOMPARE(readBytes(keyBoxPath()), changedMeanwhile);
}

void OptionsDialogTest::settingsCommandReloadsTheSettings() {
    writeBytes(keyBoxPath(), QByteArray());
    // Loads the defaults, as no Kelvora.ini exists yet. Starting from "0" makes sure that the "3"
    // seen later comes from the command reloading the file.
    kelvora::config::LoadSysConfig();
    QCOMPARE(kelvora::config::SysConfig.Compression, std::string("0"));

    chooseThroughTheSettingsCommand("rbNotEncode", "rbBest");

    // The loaded settings are kept as strings, in the same form as in Kelvora.ini.
    QCOMPARE(kelvora::config::SysConfig.Encryption, std::string("0"));
    QCOMPARE(kelvora::config::SysConfig.Compression, std::string("3"));
}

void OptionsDialogTest::nextBatchUsesTheNewSettingsARunningOneKeepsItsOwn() {
    using namespace kelvora::locked;
    writeBytes(keyBoxPath(), QByteArray());
    const QString first = work_->filePath(QStringLiteral("first.txt"));
    const QString second = work_->filePath(QStringLiteral("second.txt"));
    writeBytes(first, QByteArray(5000, 'a'));
    writeBytes(second, QByteArray(5000, 'b'));
    // Without a settings file this gives Encryption 1 and Compression 0, the "1/0" expected of the
    // first batch.
    kelvora::config::LoadSysConfig();

    // A lock batch that is held at its first file while the settings change.
    Gate gate;
    BatchJob running;
    running.WorkList = {toPath(first)};
    running.BatchPassword = "password";
    // The worker waits before it calls LockWorker, so nothing of the file is locked yet when the
    // settings change. If the format were looked up only at that point, the first file would come
    // out as "0/3". `gate` is captured by reference and must outlive the batch.
    running.worker = [&gate](const std::filesystem::path& file, BatchContext& context) {
        gate.wait();
        LockWorker(file, context);
    };
    // One runner serves the whole process, so each batch here is waited for and collected before
    // the next one starts.
    BatchRunner& runner = BatchRunner::global();
    // The job is moved into the runner; `running` must not be used after this line.
    QVERIFY(runner.start(std::move(running)));
    // Polls while events keep being processed. Going on before the worker has arrived would leave
    // open whether the batch was running when the settings changed.
    QTRY_VERIFY(gate.reached());

    // Runs to its end on this thread while the worker is held, so the new settings are stored and
    // loaded before the gate opens.
    chooseThroughTheSettingsCommand("rbNotEncode", "rbBest");

    gate.open();
    QTRY_VERIFY(runner.finished());
    QCOMPARE(int(runner.collect().outcome), int(BatchResult::Outcome::Finished));
    // The locked file takes the name of the original with the ending "kvr". It has the settings in
    // force when its batch started.
    QCOMPARE(lockedFormat(work_->filePath("first.kvr")), QStringLiteral("1/0"));

    BatchJob next;
    next.WorkList = {toPath(second)};
    next.BatchPassword = "password";
    // LockWorker directly, with no gate: this batch starts after the change and has nothing to
    // wait for.
    next.worker = LockWorker;
    QVERIFY(runner.start(std::move(next)));
    QTRY_VERIFY(runner.finished());
    QCOMPARE(int(runner.collect().outcome), int(BatchResult::Outcome::Finished));
    // "rbNotEncode" stores 0 and "rbBest" stores 3, so the second file has the format chosen while
    // the first batch was held.
    QCOMPARE(lockedFormat(work_->filePath("second.kvr")), QStringLiteral("0/3"));
}

// Supplies main() with an application object and runs the private slots in the order of their
// declaration. It needs only the class declaration, so tests may be defined after it.
QTEST_MAIN(OptionsDialogTest)
// "Strong key box" on a classic key box: backing out of the password keeps
// it classic; a wrong password is refused and may be typed again; the right
// one upgrades it in place, every note kept, and Ok stores the choice.
void OptionsDialogTest::strongKeyBoxUpgradesTheClassicBoxAfterItsPassword() {
    makeKeyBox(keyBoxPath(), "old password");
    writeBytes(iniPath(), "[COMMON]\nKeyBoxFile=" + keyBoxPath().toUtf8() + "\n");
    // Kept to show that a cancelled upgrade leaves the classic file byte for byte as it was.
    const QByteArray classic = readBytes(keyBoxPath());

    TfrmSeting dialog;
    dialog.show();
    auto* strong = child<QCheckBox>(dialog, "chkStrongKeyBox");
    QVERIFY(strong->isEnabled());
    QVERIFY(!strong->isChecked());

    ModalScript cancelled;
    cancelled.then([](QWidget* modal) {
        auto* pwd = qobject_cast<TfrmPwd*>(modal);
        KELVORA_REQUIRE_MODAL(pwd != nullptr, modal);
        QTest::mouseClick(child<QPushButton>(pwd, "btnCacel"), Qt::LeftButton);
    });
    // Ticking the box opens the password dialog from within click(), so the script must already be
    // waiting and the outcome is settled when click() returns.
    strong->click();
    QVERIFY(cancelled.finished());
    // Cancelling takes the tick back, so the check box does not promise a strong box while the
    // file is still classic.
    QVERIFY(!strong->isChecked());
    QCOMPARE(readBytes(keyBoxPath()), classic);

    QString title, refusal, done;
    ModalScript upgrade;
    upgrade
        .then([&](QWidget* modal) {
            auto* pwd = qobject_cast<TfrmPwd*>(modal);
            KELVORA_REQUIRE_MODAL(pwd != nullptr, modal);
            title = pwd->windowTitle();
            QTest::keyClicks(child<QLineEdit>(pwd, "edt1"), QStringLiteral("wrong"));
            // The wrong password brings up a message on top of this dialog. Clicking Ok within the
            // step would block it, and the step that answers Retry could not run.
            later(pwd, [pwd] { QTest::mouseClick(child<QPushButton>(pwd, "btnOk"), Qt::LeftButton); });
        })
        .answerMessage(QMessageBox::Retry, &refusal)
        .then([&](QWidget* modal) {
            auto* pwd = qobject_cast<TfrmPwd*>(modal);
            KELVORA_REQUIRE_MODAL(pwd != nullptr, modal);
            auto* edit = child<QLineEdit>(pwd, "edt1");
            // Without this, text left from the first attempt would stay in front and the field
            // could read "wrongold password".
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("old password"));
            QTest::mouseClick(child<QPushButton>(pwd, "btnOk"), Qt::LeftButton);
        })
        .then([&](QWidget* modal) { answerPlainMessage(modal, &done); });
    strong->click();
    QVERIFY(upgrade.finished());
    QCOMPARE(title, QStringLiteral("Make the key box strong"));
    QCOMPARE(refusal, QStringLiteral("password Error !"));
    QVERIFY2(done.contains(QStringLiteral("strong key box now")), qPrintable(done));

    // A strong key box is recognised by its first bytes.
    QVERIFY(readBytes(keyBoxPath()).startsWith("KvKeyBox"));
    // No file with the ending ".classic" may remain beside the key box after an upgrade that
    // succeeded.
    QVERIFY(!QFileInfo::exists(keyBoxPath() + ".classic"));
    // The password stays the same; only the format of the file changes.
    QCOMPARE(openedText(keyBoxPath(), "old password"), std::optional<std::string>("secret"));
    QVERIFY(strong->isChecked());
    // The check box is locked once the key box is strong: the dialog offers no way back to the
    // classic format.
    QVERIFY(!strong->isEnabled());

    // The key box itself was already upgraded by the click above; Ok adds the choice to
    // Kelvora.ini.
    QCOMPARE(clickForPlainMessage(child<QPushButton>(dialog, "btnOk")), QString());
    QCOMPARE(commonValue(readBytes(iniPath()), "KeyBoxFormat"), QStringLiteral("strong"));
}

// Without a key box yet the box is a choice: stored by Ok, and the key box
// window then makes a strong box.
void OptionsDialogTest::strongKeyBoxIsTheChoiceForNewBoxes() {
    // An empty file counts as no key box yet, yet it exists, so Ok does not refuse the path.
    writeBytes(keyBoxPath(), QByteArray());
    writeBytes(iniPath(), "[COMMON]\nKeyBoxFile=" + keyBoxPath().toUtf8() + "\n");
    TfrmSeting dialog;
    dialog.show();
    auto* strong = child<QCheckBox>(dialog, "chkStrongKeyBox");
    QVERIFY(strong->isEnabled());
    QVERIFY(!strong->isChecked());
    // No script is set up here, because no password dialog is expected: there is nothing to
    // upgrade.
    strong->click();
    QVERIFY(strong->isChecked());
    // Ticking the box does not touch the file.
    QCOMPARE(readBytes(keyBoxPath()), QByteArray());
    QCOMPARE(clickForPlainMessage(child<QPushButton>(dialog, "btnOk")), QString());
    QCOMPARE(commonValue(readBytes(iniPath()), "KeyBoxFormat"), QStringLiteral("strong"));

    TfrmSeting again;
    // With the file still empty, the tick in a new dialog can come only from the stored
    // KeyBoxFormat.
    QVERIFY(child<QCheckBox>(again, "chkStrongKeyBox")->isChecked());
}

#include "OptionsDialogTest.moc"
