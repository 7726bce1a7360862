// Drives the key box windows headlessly: the password dialog in its three
// uses, the key box window through its flows, and the opening command, with
// every modal question answered as it appears.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include "tests/support/KeyBoxes.h"
#include "tests/support/Widgets.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "GuiTestSupport.h"
#include "app/common/AppSetup.h"
#include "app/keybox/KeyBoxOpening.h"
#include "app/keybox/LimitedMemo.h"
#include "app/keybox/TfrmBox.h"
#include "app/keybox/TfrmPwd.h"
#include "core/config/SysConfig.h"
#include "core/crypto/Scramble.h"
#include "core/io/Errors.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxPassword.h"
#include "keybox/ReencryptKeyBox.h"
#include "keybox/UpgradeKeyBox.h"

using kelvora::app::TfrmBox;
using kelvora::app::TfrmPwd;
using namespace kelvora::guitest;
using kelvora::testing::child;
using kelvora::testing::KeyBoxItems;
using kelvora::testing::makeKeyBox;
namespace kb = kelvora::keybox;

namespace {

// Reads the whole file as raw bytes, so two snapshots can be compared to show that nothing was
// written. Binary mode keeps line ends untranslated. A file that cannot be opened gives an empty
// string, not an error. deleteFlows calls this while the window is still open, so the window's
// hold on the file must leave plain reading possible.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists the item names in the order of the rows on screen, which is the sorted order and not the
// order of the records in the file. Rows hidden by the filter are included too, so the filter test
// has to look at isHidden itself.
QStringList listed(const TfrmBox& window) {
    QStringList names;
    for (int row = 0; row < child<QListWidget>(window, "lstName")->count(); ++row)
        names << child<QListWidget>(window, "lstName")->item(row)->text();
    return names;
}

// Types any text key by key, also letters outside ASCII, which
// QTest::keyClicks does not take.
void typeText(QWidget* widget, const QString& text) {
    // Goes through UTF-16 units, so a letter outside the basic plane would arrive as two halves.
    // The texts typed here stay within it; 0xE9, for one, is a single unit.
    for (const QChar c : text) {
        // The key code is left unknown because the edit boxes insert the event's text, not its
        // key.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        // sendEvent delivers at once and leaves the event with the caller, so events on the stack
        // are enough here, and the widget has handled the letter when the call returns.
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// Types a name into the input box and presses Enter.
ModalScript::Step typeName(const QString& name) {
    // The name is captured by value because the step runs later, when the input box appears and
    // the caller's string may be gone.
    return [name](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        KELVORA_REQUIRE_MODAL(dialog != nullptr, modal);
        // The input box builds its own line edit without a name known to the tests, so it is
        // looked up by type.
        auto* edit = dialog->findChild<QLineEdit*>();
        KELVORA_REQUIRE_MODAL(edit != nullptr, modal);
        typeText(edit, name);
        // Typing an empty name sends no letters, only Enter, which is how the "empty" row of
        // addRefusesBadNames accepts the input box with nothing in it.
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// A message box as the user sees it: its text, title, icon and buttons.
struct SeenMessage {
    // Stays empty when no box was answered. Tests rely on this and compare it with an empty
    // expected message to show that no box was recorded.
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Filled only when the box has a Discard button. Its wording is kept as well as its kind,
    // because Qt may word this button differently from one platform to another.
    QString discardText;
};

// Makes a step that records a message box in `seen` and then presses `button`. `button` has to be
// one the box offers, since it is looked up in the box and clicked directly. `seen` is written
// when the step runs, so it must outlive the script; a second answer into the same record
// overwrites the first.
ModalScript::Step answer(QMessageBox::StandardButton button, SeenMessage* seen) {
    return [button, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        KELVORA_REQUIRE_MODAL(box != nullptr, modal);
        // Everything is read before the click, because the click ends the box.
        seen->text = box->text();
        seen->title = box->windowTitle();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        if (QAbstractButton* discard = box->button(QMessageBox::Discard)) seen->discardText = discard->text();
        box->button(button)->click();
    };
}

// Presses `button` once the step has returned: a question it asks is then
// answered by the script's next step (a step's own modal loops are not).
void clickLater(QPushButton* button) {
    // The queued call is run by the event loop after the current step has returned. With a direct
    // click, a wrong password would open its error box inside the step itself, and the script's
    // next step would not get to answer it. Qt drops the queued call if the button is destroyed
    // first.
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

// Types into the password dialog's boxes and presses ok.
ModalScript::Step typePasswords(const QString& first, const QString& again = QString(), QString* caption = nullptr,
                                bool* cancelEnabled = nullptr, bool* againShown = nullptr) {
    // The strings are copied into the step, but the three pointers are copied only as pointers, so
    // the variables they point to must live until the script has run.
    return [=](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmPwd*>(modal);
        KELVORA_REQUIRE_MODAL(dialog != nullptr, modal);
        if (caption) *caption = dialog->windowTitle();
        if (cancelEnabled) *cancelEnabled = child<QPushButton>(dialog, "btnCacel")->isEnabled();
        if (againShown) *againShown = child<QLineEdit>(dialog, "edt2")->isVisible();
        QTest::keyClicks(child<QLineEdit>(dialog, "edt1"), first);
        // `again` is typed only where the second box shows, which is when a first password is
        // chosen. For an ordinary opening it can be left out.
        if (child<QLineEdit>(dialog, "edt2")->isVisible()) QTest::keyClicks(child<QLineEdit>(dialog, "edt2"), again);
        clickLater(child<QPushButton>(dialog, "btnOk"));
    };
}

}  // namespace

// Each test works on a key box file in its own temporary home. Window tests build a box with
// makeKeyBox and show the window directly through showWindow, while the opening tests run
// openKeyBox and let a script answer the dialogs in turn. The window holds its file while it is
// open, so a test must close or destroy it before reopening the file as a KeyBox or KeyBoxFile. A
// slot ending in _data supplies the rows for the test of the same name.
class KeyBoxWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void passwordDialogChecks_data();
    void passwordDialogChecks();
    void passwordDialogLimitsAndKeys();

    void listIsSortedIgnoringCaseWithHints();
    void selectingShowsTextsWithSaveDisabled();
    void unsavedChangesQuestion_data();
    void unsavedChangesQuestion();
    void cancelReturnsToANewlyAddedItem();
    void clickingTheShownItemKeepsTheTypedText();
    void namesThatAreNotUtf8KeepTheirBytes();
    void copiedNoteLeavesTheClipboardAfterAWhile();
    void filterAndButtonsBelowTheText();
    void addRefusesBadNames_data();
    void addRefusesBadNames();
    void saveStoresTheText_data();
    void saveStoresTheText();
    void memoTakesAtMostOneHundredBytes();
    void deleteFlows();
    void closingAfterDiscardingReleasesTheFile();
    void addAsksAboutTheUnsavedText_data();
    void addAsksAboutTheUnsavedText();
    void noteTextCanBeHidden();

    void firstOpeningAsksThreeTimesAndLeavesOneRecord();
    void firstPasswordCanBeBackedOut_data();
    void firstPasswordCanBeBackedOut();
    void openingChecksThePassword_data();
    void openingChecksThePassword();
    void openingAfterAPasswordChange();
    void keyBoxesAreSharedWithTheCommandLine();
    void strongKeyBoxesAreMadeWhenChosenAndOpenInTheWindow();

private:
    // Shows the window on the box at boxPath() without the password dialog. The password is fixed
    // to "pw", so the box must have been made under it. Returns null when the window does not
    // appear.
    std::unique_ptr<TfrmBox> showWindow();
    // `row` counts rows of the sorted list, not records in the file.
    void clickRow(TfrmBox& window, int row);
    // Makes a key box of `items` under "pw", shows it and clicks item `row`;
    // null unless its text then shows.
    std::unique_ptr<TfrmBox> showItem(const KeyBoxItems& items, int row);
    // Opens the key box with the command, typing `password`, and returns the
    // text of item `row` as the window shows it (null when no window opened).
    QString openAndShow(const QString& password, int row);
    // Needs home_, which exists only from init() to cleanup(). Qt Test runs the _data slots before
    // init(), so they must not call this.
    std::filesystem::path boxPath() const { return home_->file(QStringLiteral("MyBox.dat")).toStdString(); }

    // Replaced for every test and every data row, so no key box is carried over from one to the
    // next.
    std::unique_ptr<TemporaryHome> home_;
};

void KeyBoxWindowTest::initTestCase() {
    // Runs once, before the first test, on the application object that QTEST_MAIN has made.
    kelvora::app::setUpApplication(*qApp);
}

void KeyBoxWindowTest::init() {
    // Qt Test calls this before every data row, not just once for each test function.
    home_ = std::make_unique<TemporaryHome>();
}

void KeyBoxWindowTest::cleanup() {
    // Runs after the test function has returned, also when a check failed half way. The test's own
    // windows and boxes are destroyed by then, so the files in the home are no longer held.
    home_.reset();
}

std::unique_ptr<TfrmBox> KeyBoxWindowTest::showWindow() {
    auto window = std::make_unique<TfrmBox>(boxPath(), kelvora::crypto::defaultScrambleTable());
    window->setRecSysData(QStringLiteral("pw"));
    window->show();
    // Clicks need a window that is really on screen. The null result lets the caller fail its own
    // check instead of clicking into nothing.
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    return window;
}

void KeyBoxWindowTest::clickRow(TfrmBox& window, int row) {
    // Sends a real mouse click instead of setting the current row, so the window goes through the
    // same handling as for a user. visualItemRect answers in viewport coordinates, which is why
    // the click goes to the list's viewport and not to the list.
    const QRect rect =
        child<QListWidget>(window, "lstName")->visualItemRect(child<QListWidget>(window, "lstName")->item(row));
    QTest::mouseClick(child<QListWidget>(window, "lstName")->viewport(), Qt::LeftButton, {}, rect.center());
}

std::unique_ptr<TfrmBox> KeyBoxWindowTest::showItem(const KeyBoxItems& items, int row) {
    makeKeyBox(boxPath(), "pw", items);
    std::unique_ptr<TfrmBox> window = showWindow();
    if (!window) return nullptr;
    clickRow(*window, row);
    auto* memo = child<kelvora::app::LimitedMemo>(window, "mmoPwd");
    // The text may show only after the click has returned, so its appearance is waited for.
    // Callers can then type into the memo at once.
    if (!QTest::qWaitFor([memo] { return memo->isVisible(); })) return nullptr;
    return window;
}

QString KeyBoxWindowTest::openAndShow(const QString& password, int row) {
    QWidget owner;
    QString shown;
    ModalScript script;
    // The second step runs while openKeyBox is still waiting on the key box window, so references
    // to this function's locals stay valid. It has to close the window, or openKeyBox would not
    // return.
    script.then(typePasswords(password)).then([&shown, row, this](QWidget* modal) {
        auto* window = qobject_cast<TfrmBox*>(modal);
        KELVORA_REQUIRE_MODAL(window != nullptr, modal);
        clickRow(*window, row);
        shown = child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText();
        window->close();
    });
    // Blocks until the last dialog is closed, so the script must be complete before this call.
    kelvora::app::openKeyBox(&owner, boxPath(), kelvora::crypto::defaultScrambleTable());
    // An unfinished script means the window never came, for example because the password was
    // refused. The null text then makes the caller's comparison with the expected text fail.
    if (!script.finished()) return QString();
    return shown;
}

// --- the password dialog ---------------------------------------------------

void KeyBoxWindowTest::passwordDialogChecks_data() {
    QTest::addColumn<QString>("mode");
    // Whether the test shows the old password's label and box first, as for a password change.
    // They are hidden otherwise.
    QTest::addColumn<bool>("oldShown");
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("message");  // empty: the dialog closes
    // What the dialog hands out at the end. It stays empty when the input is refused, even though
    // the boxes keep the typed text.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("oldPassword");

    struct Row {
        const char* name;
        const char* mode;
        bool oldShown;
        const char* oldText;
        const char* first;
        const char* again;
        const char* message;
        const char* password;
        const char* oldPassword;
    };
    // The rows pin down the order of the checks. The two boxes are compared as typed: "abc" and "
    // abc" differ, though both would trim to "abc". Trimming comes after that, so three blanks in
    // both boxes count as no password. The old password is looked at last, so "new" against "neW"
    // reports the mismatch even with the old one missing. In PASS mode the second box is ignored,
    // and an empty password is accepted.
    for (const Row& row : {
             Row{"INIT different", "INIT", false, "", "abc", "abd", "not same!", "", ""},
             Row{"INIT only blanks", "INIT", false, "", "   ", "   ", "plase input password!", "", ""},
             Row{"INIT leading blank in both", "INIT", false, "", " abc", " abc", "", "abc", ""},
             Row{"INIT blank in one only", "INIT", false, "", "abc", " abc", "not same!", "", ""},
             Row{"PASS empty", "PASS", false, "", "", "", "", "", ""},
             Row{"PASS takes one box", "PASS", false, "", "  key ", "other", "", "key", ""},
             Row{"old password missing", "INIT", true, " ", "new", "new", "plase input old password!", "", ""},
             Row{"INIT checks come first", "INIT", true, "", "new", "neW", "not same!", "", ""},
             Row{"change accepted", "INIT", true, " old ", "new", "new", "", "new", "old"},
         }) {
        QTest::newRow(row.name) << QString::fromLatin1(row.mode) << row.oldShown << QString::fromLatin1(row.oldText)
                                << QString::fromLatin1(row.first) << QString::fromLatin1(row.again)
                                << QString::fromLatin1(row.message) << QString::fromLatin1(row.password)
                                << QString::fromLatin1(row.oldPassword);
    }
}

void KeyBoxWindowTest::passwordDialogChecks() {
    QFETCH(QString, mode);
    QFETCH(bool, oldShown);
    QFETCH(QString, oldText);
    QFETCH(QString, first);
    QFETCH(QString, again);
    QFETCH(QString, message);
    QFETCH(QString, password);
    QFETCH(QString, oldPassword);

    TfrmPwd dialog;
    dialog.Mode = mode;
    // The old password boxes are shown from outside the dialog, and their being shown is what
    // makes the dialog ask for the old password.
    if (oldShown) {
        child<QLabel>(dialog, "lblOldpwd")->show();
        child<QLineEdit>(dialog, "edtOldPwd")->show();
    }
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(child<QLineEdit>(dialog, "edtOldPwd"), oldText);
    QTest::keyClicks(child<QLineEdit>(dialog, "edt1"), first);
    QTest::keyClicks(child<QLineEdit>(dialog, "edt2"), again);

    SeenMessage seen;
    ModalScript script;
    // The answer is in place before the click, because a message box keeps the click from
    // returning until it is closed.
    if (!message.isEmpty()) script.then(answer(QMessageBox::Ok, &seen));
    QTest::mouseClick(child<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
    QTRY_VERIFY(script.finished());

    // For a row without a message this checks that `seen` was never filled.
    QCOMPARE(seen.text, message);
    if (!message.isEmpty()) {
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(dialog.isVisible());
        QCOMPARE(child<QLineEdit>(dialog, "edt1")->text(), first);  // everything typed is kept
    } else {
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // Checked for both outcomes: trimmed when accepted, so "  key " comes out as "key", and empty
    // when refused.
    QCOMPARE(dialog.Password, password);
    QCOMPARE(dialog.OldPassword, oldPassword);
}

void KeyBoxWindowTest::passwordDialogLimitsAndKeys() {
    TfrmPwd dialog;
    dialog.Mode = QStringLiteral("INIT");
    // Checks that the dialog's frame has a close button besides Cancel.
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);  // a way out, also for the first password
    QCOMPARE(child<QPushButton>(dialog, "btnOk")->text(), QStringLiteral("OK"));
    QCOMPARE(child<QPushButton>(dialog, "btnCacel")->text(), QStringLiteral("Cancel"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!child<QLineEdit>(dialog, "edtOldPwd")->isVisible());

    // 16 bytes at most, counted in UTF-8.
    QTest::keyClicks(child<QLineEdit>(dialog, "edt1"), QStringLiteral("abcdefghijklmnopq"));
    // 17 letters were typed and the last one, "q", did not fit.
    QCOMPARE(child<QLineEdit>(dialog, "edt1")->text(), QStringLiteral("abcdefghijklmnop"));
    typeText(child<QLineEdit>(dialog, "edt2"), QString(9, QChar(0xE9)));
    // The letter 0xE9 takes two bytes in UTF-8, so eight of them fill the 16 bytes and the ninth
    // is refused. A limit counted in letters would have let all nine in.
    QCOMPARE(child<QLineEdit>(dialog, "edt2")->text(), QString(8, QChar(0xE9)));
    QCOMPARE(child<QLineEdit>(dialog, "edt1")->echoMode(), QLineEdit::Password);

    // The show toggle, as in the lock dialog, shows every box in clear.
    child<QCheckBox>(dialog, "chkShow")->click();
    // The old password box is switched too, although it is hidden here, so it would not stay
    // masked when shown for a password change.
    for (const char* edit : {"edtOldPwd", "edt1", "edt2"})
        QCOMPARE(child<QLineEdit>(dialog, edit)->echoMode(), QLineEdit::Normal);
    child<QCheckBox>(dialog, "chkShow")->click();
    QCOMPARE(child<QLineEdit>(dialog, "edt1")->echoMode(), QLineEdit::Password);

    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Escape leaves the dialog open; only Cancel or the close button backs out.
    QVERIFY(dialog.isVisible());
    QTest::mouseClick(child<QPushButton>(dialog, "btnCacel"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Both boxes held text when Cancel was pressed, and none of it may reach the caller.
    QVERIFY(dialog.Password.isEmpty());
    QVERIFY(dialog.OldPassword.isEmpty());

    // Enter presses ok.
    TfrmPwd second;
    second.Mode = QStringLiteral("PASS");
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QTest::keyClicks(child<QLineEdit>(second, "edt1"), QStringLiteral("key"));
    // Return is sent to the edit box, not to the button, to show that the key reaches ok from
    // where the user types.
    QTest::keyClick(child<QLineEdit>(second, "edt1"), Qt::Key_Return);
    QVERIFY(!second.isVisible());
    QCOMPARE(second.Password, QStringLiteral("key"));
}

// --- the key box window ----------------------------------------------------

void KeyBoxWindowTest::listIsSortedIgnoringCaseWithHints() {
    // The last name is exactly 20 bytes, the longest that Add accepts.
    makeKeyBox(boxPath(), "pw", {{"b", ""}, {"A", ""}, {"c", ""}, {"a long name of 20 b.", ""}});
    auto window = showWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("My Key Box"));
    // "A" comes before "a long name of 20 b." because, with case ignored, it is the beginning of
    // it. The window sorts the names itself; they were written in another order.
    QCOMPARE(listed(*window), (QStringList{"A", "a long name of 20 b.", "b", "c"}));
    QCOMPARE(child<QListWidget>(window, "lstName")->item(1)->toolTip(), QStringLiteral("a long name of 20 b."));
    QVERIFY(!child<kelvora::app::LimitedMemo>(window, "mmoPwd")->isVisible());
    QVERIFY(!child<QPushButton>(window, "btnSave")->isEnabled());
    // -1 stands for no item shown. Any other value is the row in the list whose text the memo
    // holds.
    QCOMPARE(window->ShownItemIndex, -1);
    QVERIFY(child<QListWidget>(window, "lstName")
                ->visualItemRect(child<QListWidget>(window, "lstName")->item(0))
                .height() >= 16);
    QVERIFY(!window->grab().isNull());  // the owner-drawn rows paint
}

void KeyBoxWindowTest::selectingShowsTextsWithSaveDisabled() {
    auto window = showItem({{"empty", ""}, {"full", "the text"}}, 1);
    QVERIFY(window);
    QCOMPARE(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText(), QStringLiteral("the text"));
    QVERIFY(!child<QPushButton>(window, "btnSave")->isEnabled());
    QCOMPARE(window->ShownItemIndex, 1);
    clickRow(*window, 0);
    // The shown item follows the click with a possible delay, so it is waited for before the memo
    // is read.
    QTRY_COMPARE(window->ShownItemIndex, 0);
    QCOMPARE(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText(), QString());
    // Loading an item's text also changes the memo, but that must not count as an edit. If it did,
    // merely choosing items would bring up the question about unsaved changes.
    QVERIFY(!child<QPushButton>(window, "btnSave")->isEnabled());
}

void KeyBoxWindowTest::unsavedChangesQuestion_data() {
    QTest::addColumn<QString>("leaving");  // how the user leaves the edited text
    QTest::addColumn<int>("answer");
    // Escape and the close box used to drop typed text without a word.
    for (const char* leaving : {"other item", "Escape", "close box"}) {
        QTest::addRow("%s, Cancel stays", leaving) << leaving << int(QMessageBox::Cancel);
        QTest::addRow("%s, Discard drops", leaving) << leaving << int(QMessageBox::Discard);
        QTest::addRow("%s, Save stores", leaving) << leaving << int(QMessageBox::Save);
    }
}

void KeyBoxWindowTest::unsavedChangesQuestion() {
    QFETCH(QString, leaving);
    QFETCH(int, answer);
    auto window = showItem({{"one", "first"}, {"two", "second"}}, 0);
    QVERIFY(window);
    // Moves the cursor to the end, so that "first" becomes "first typed". Without it the typed
    // text would go in front, as clickingTheShownItemKeepsTheTypedText expects with "new first".
    QTest::keyClick(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), QStringLiteral(" typed"));
    QVERIFY(child<QPushButton>(window, "btnSave")->isEnabled());

    SeenMessage seen;
    ModalScript script;
    // The leading :: is needed because the fetched column `answer` hides the function of the same
    // name.
    script.then(::answer(QMessageBox::StandardButton(answer), &seen));
    if (leaving == "other item")
        clickRow(*window, 1);
    else if (leaving == "Escape")
        QTest::keyClick(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), Qt::Key_Escape);
    else
        window->close();
    QTRY_VERIFY(script.finished());
    QCOMPARE(seen.text, QStringLiteral("Content is changed,not save?"));
    QCOMPARE(seen.title, QString());
    QCOMPARE(seen.icon, QMessageBox::Information);
    QCOMPARE(seen.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    QCOMPARE(seen.discardText, QStringLiteral("&Discard"));

    const bool stays = answer == QMessageBox::Cancel;
    // Choosing another item keeps the window open whatever the answer. Escape and the close box
    // close it unless the answer was Cancel.
    QCOMPARE(window->isVisible(), stays || leaving == "other item");
    if (stays) {
        // The click had already headed for row 1, so Cancel has to bring the list's selection back
        // to row 0. Otherwise the list would mark one item while the memo held the text of
        // another.
        QCOMPARE(child<QListWidget>(window, "lstName")->currentRow(), 0);
        QCOMPARE(window->ShownItemIndex, 0);
        QCOMPARE(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText(), QStringLiteral("first typed"));
        QVERIFY(child<QPushButton>(window, "btnSave")->isEnabled());
    } else if (leaving == "other item") {
        QTRY_COMPARE(window->ShownItemIndex, 1);
        QCOMPARE(child<QListWidget>(window, "lstName")->currentRow(), 1);
        QCOMPARE(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText(), QStringLiteral("second"));
        QVERIFY(!child<QPushButton>(window, "btnSave")->isEnabled());
    }
    // Releases the file, which the window holds, before it is opened again here.
    window.reset();
    kb::KeyBox box(boxPath(), kelvora::crypto::defaultScrambleTable());
    box.setPassword("pw");
    // A missing item reads as "?", which matches neither expected text, so it fails the
    // comparison. Only Save may have changed the file.
    QCOMPARE(box.text("one").value_or("?"), std::string(answer == QMessageBox::Save ? "first typed" : "first"));
}

// The item already shown, clicked again (or its selection cleared and
// given back), keeps the text being typed for it.
void KeyBoxWindowTest::clickingTheShownItemKeepsTheTypedText() {
    auto window = showItem({{"one", "first"}, {"two", "second"}}, 0);
    QVERIFY(window);
    QTest::keyClicks(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), QStringLiteral("new "));
    ModalScript guard;
    int unexpected = 0;
    // Counts every question that appears and closes it, so an unwanted one fails the check below
    // instead of blocking the test.
    guard.dismissUnexpected(&unexpected);
    const QRect rect =
        child<QListWidget>(window, "lstName")->visualItemRect(child<QListWidget>(window, "lstName")->item(0));
    // A click with Ctrl held on a selected row clears its selection, and the plain click after it
    // selects the row again. Neither may reload the stored text over the typed one.
    QTest::mouseClick(child<QListWidget>(window, "lstName")->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      rect.center());
    clickRow(*window, 0);
    // Lets the event loop run, so that a question or reload put off until after the click would
    // still be caught.
    QTest::qWait(20);
    QCOMPARE(unexpected, 0);
    QCOMPARE(child<QListWidget>(window, "lstName")->currentRow(), 0);
    // "new " stands in front because the cursor was at the start of the text when the typing
    // began.
    QCOMPARE(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText(), QStringLiteral("new first"));
    QVERIFY(child<QPushButton>(window, "btnSave")->isEnabled());
}

// Written by another writer of the format: a name that is not UTF-8 shows
// with a replacement mark and still opens, saves and deletes.
void KeyBoxWindowTest::namesThatAreNotUtf8KeepTheirBytes() {
    // In Latin-1 the byte E9 is a whole letter, but in UTF-8 it only begins a longer sequence, so
    // alone it is invalid.
    const std::string latin1 = "caf\xE9";
    makeKeyBox(boxPath(), "pw", {{latin1, "old"}, {"plain", "p"}});
    auto window = showWindow();
    QVERIFY(window);
    // The name shown cannot be turned back into the stored bytes: the mark U+FFFD encodes as three
    // other bytes. Saving and deleting must therefore go by the original name, not by the text of
    // the row.
    QCOMPARE(listed(*window), QStringList({QStringLiteral("caf\uFFFD"), QStringLiteral("plain")}));
    clickRow(*window, 0);
    QTRY_COMPARE(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText(), QStringLiteral("old"));
    child<kelvora::app::LimitedMemo>(window, "mmoPwd")->selectAll();
    QTest::keyClicks(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), QStringLiteral("new"));
    QTest::mouseClick(child<QPushButton>(window, "btnSave"), Qt::LeftButton);
    // A disabled Save button is the sign that the text has been stored.
    QVERIFY(!child<QPushButton>(window, "btnSave")->isEnabled());
    {
        ModalScript script;
        SeenMessage seen;
        script.then(answer(QMessageBox::Ok, &seen));
        QTest::mouseClick(child<QPushButton>(window, "btnDel"), Qt::LeftButton);
        QVERIFY(script.finished());
    }
    QCOMPARE(listed(*window), QStringList({QStringLiteral("plain")}));
    window.reset();
    kb::KeyBox box(boxPath(), kelvora::crypto::defaultScrambleTable());
    box.setPassword("pw");
    QVERIFY(!box.contains(latin1));  // gone from the file, not only from the list
    QCOMPARE(box.names(), std::vector<std::string>({"plain"}));
}

void KeyBoxWindowTest::copiedNoteLeavesTheClipboardAfterAWhile() {
    makeKeyBox(boxPath(), "pw", {{"one", "s3cret"}});
    auto window = showWindow();
    QVERIFY(window);
    // Shortened so that the test need not sit through the usual delay. It is set before the first
    // copy.
    window->clipboardClearMs = 100;
    clickRow(*window, 0);
    QTRY_VERIFY(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->isVisible());
    QClipboard* clipboard = QGuiApplication::clipboard();
    QTest::mouseClick(child<QPushButton>(window, "btnCopy"), Qt::LeftButton);
    QCOMPARE(clipboard->text(), QStringLiteral("s3cret"));
    // The clipboard empties by itself some 100 ms after the copy, so this waits for it.
    QTRY_COMPARE(clipboard->text(), QString());
    // What the user copied since is left alone.
    QTest::mouseClick(child<QPushButton>(window, "btnCopy"), Qt::LeftButton);
    // The second copy has started its own delay, and this replaces the clipboard's content before
    // that delay runs out.
    clipboard->setText(QStringLiteral("mine"));
    // Twice the clearing delay, so the moment for clearing has passed when the clipboard is
    // checked.
    QTest::qWait(200);
    QCOMPARE(clipboard->text(), QStringLiteral("mine"));
}

void KeyBoxWindowTest::filterAndButtonsBelowTheText() {
    makeKeyBox(boxPath(), "pw", {{"Mail", "m"}, {"bank", "b"}, {"mailbox", "x"}});
    auto window = showWindow();
    QVERIFY(window);
    QTest::keyClicks(child<QLineEdit>(window, "edtFilter"), QStringLiteral("MAIL"));
    QStringList shown;
    for (int row = 0; row < child<QListWidget>(window, "lstName")->count(); ++row) {
        // The filter hides rows and does not remove them, so row numbers stay the same while it is
        // in use. "MAIL" finds "Mail" and "mailbox", so it matches parts of names and ignores
        // case.
        if (!child<QListWidget>(window, "lstName")->item(row)->isHidden())
            shown << child<QListWidget>(window, "lstName")->item(row)->text();
    }
    QCOMPARE(shown, QStringList({"Mail", "mailbox"}));
    // No button lies over the text or the list, whatever the window's size.
    for (const QSize size : {window->size(), window->minimumSizeHint()}) {
        window->resize(size);
        // Gives the layout time to place the widgets for the new size before they are measured.
        QTest::qWait(10);
        // The widgets may have different parents, so every rectangle is brought into the window's
        // coordinates before they are compared.
        const QRect memo(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->mapTo(window.get(), QPoint()),
                         child<kelvora::app::LimitedMemo>(window, "mmoPwd")->size());
        const QRect list(child<QListWidget>(window, "lstName")->mapTo(window.get(), QPoint()),
                         child<QListWidget>(window, "lstName")->size());
        for (QPushButton* button : {child<QPushButton>(window, "btnAdd"), child<QPushButton>(window, "btnDel"),
                                    child<QPushButton>(window, "btnCopy"), child<QPushButton>(window, "btnSave")}) {
            const QRect place(button->mapTo(window.get(), QPoint()), button->size());
            QVERIFY2(!place.intersects(memo) && !place.intersects(list), qPrintable(button->objectName()));
            // QRect::bottom() is the last row of pixels inside the memo. Together with the overlap
            // check above, a button that shares columns with the memo must start at least one
            // pixel row lower.
            QVERIFY(place.top() >= memo.bottom());
        }
    }
}

void KeyBoxWindowTest::cancelReturnsToANewlyAddedItem() {
    makeKeyBox(boxPath(), "pw", {{"m", "x"}});
    auto window = showWindow();
    QVERIFY(window);
    const Asked asked = clickAndType(child<QPushButton>(window, "btnAdd"), "new");
    QCOMPARE(asked.title, QStringLiteral("Plase input item Name"));
    QCOMPARE(asked.prompt, QStringLiteral("Item Name:"));
    QCOMPARE(listed(*window), (QStringList{"m", "new"}));
    // Add selects the new item and shows its empty memo at once, so the user can type without
    // another click.
    QCOMPARE(window->ShownItemIndex, 1);
    QVERIFY(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->isVisible());

    QTest::keyClicks(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), QStringLiteral("draft"));
    SeenMessage seen;
    ModalScript script;
    script.then(answer(QMessageBox::Cancel, &seen));
    clickRow(*window, 0);
    QTRY_VERIFY(script.finished());
    // The item was added while the window was open, so returning to it shows that the way back
    // also works for a row that was not there at the start.
    QCOMPARE(child<QListWidget>(window, "lstName")->currentRow(), 1);
    QCOMPARE(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText(), QStringLiteral("draft"));
}

void KeyBoxWindowTest::addRefusesBadNames_data() {
    // Null and empty are different cases here: QString() cancels the input box, QString("")
    // accepts it with nothing typed.
    QTest::addColumn<QString>("typed");  // a null text cancels the input box
    QTest::addColumn<QString>("message");
    QTest::newRow("21 bytes") << QString(21, u'n') << "Invoid name , the length must between 1 and 20";
    // Only 11 letters, but 22 bytes in UTF-8, so the limit of 20 is seen to count bytes.
    QTest::newRow("11 two-byte letters") << QString(11, QChar(0xE9))
                                         << "Invoid name , the length must between 1 and 20";
    QTest::newRow("empty") << QString("") << "Invoid name , the length must between 1 and 20";
    // Cancelling ends in the same message as an empty name.
    QTest::newRow("cancelled") << QString() << "Invoid name , the length must between 1 and 20";
    // "Bank" is already there, and names that differ only in case count as the same.
    QTest::newRow("other case") << QString("BANK") << "exists name ";
    QTest::newRow("20 bytes") << QString(20, u'n') << "";
}

void KeyBoxWindowTest::addRefusesBadNames() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    makeKeyBox(boxPath(), "pw", {{"Bank", ""}});
    // Taken before the window opens, so a write made by merely opening the box would be noticed
    // too.
    const std::string before = fileBytes(boxPath());
    auto window = showWindow();
    QVERIFY(window);

    SeenMessage seen;
    ModalScript script;
    if (typed.isNull()) {
        script.pressEscape();
    } else {
        script.then(typeName(typed));
    }
    if (!message.isEmpty()) script.then(answer(QMessageBox::Ok, &seen));
    QTest::mouseClick(child<QPushButton>(window, "btnAdd"), Qt::LeftButton);
    QTRY_VERIFY(script.finished());

    QCOMPARE(seen.text, message);
    if (message.isEmpty()) {
        QCOMPARE(child<QListWidget>(window, "lstName")->count(), 2);
        // The new item is found through the current row, since its place depends on the sorting.
        QCOMPARE(child<QListWidget>(window, "lstName")->currentItem()->text(), typed);
    } else {
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(listed(*window), QStringList{"Bank"});
        // A refused name must not leave a half-made record behind.
        QCOMPARE(fileBytes(boxPath()), before);
    }
}

void KeyBoxWindowTest::saveStoresTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("new text") << "new text";
    QTest::newRow("empty memo") << "";
}

void KeyBoxWindowTest::saveStoresTheText() {
    QFETCH(QString, text);
    makeKeyBox(boxPath(), "pw", {{"item", "old"}});
    {
        auto window = showWindow();
        QVERIFY(window);
        clickRow(*window, 0);
        QTRY_VERIFY(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->isVisible());
        child<kelvora::app::LimitedMemo>(window, "mmoPwd")->selectAll();
        // An empty text is reached by deleting the selection, since there is nothing to type. This
        // must still count as a change, or Save would stay disabled.
        if (text.isEmpty())
            QTest::keyClick(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), Qt::Key_Delete);
        else
            QTest::keyClicks(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), text);
        QTest::mouseClick(child<QPushButton>(window, "btnSave"), Qt::LeftButton);
        QVERIFY(!child<QPushButton>(window, "btnSave")->isEnabled());
    }
    // An empty memo leaves an empty record.
    QCOMPARE(QString::fromStdString(kb::KeyBoxFile::open(boxPath()).read(1).Content).isEmpty(), text.isEmpty());
    kb::KeyBox box(boxPath(), kelvora::crypto::defaultScrambleTable());
    box.setPassword("pw");
    QCOMPARE(QString::fromStdString(box.text("item").value_or("?")), text);
}

void KeyBoxWindowTest::memoTakesAtMostOneHundredBytes() {
    auto window = showItem({{"item", ""}}, 0);
    QVERIFY(window);
    QTest::keyClicks(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), QString(101, u'x'));
    // 101 letters were typed and the last one was refused.
    QCOMPARE(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText(), QString(100, u'x'));
    child<kelvora::app::LimitedMemo>(window, "mmoPwd")->clear();
    typeText(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), QString(51, QChar(0xE9)));
    // 51 letters of two bytes each would make 102 bytes, so the memo stops at 50 letters, which
    // fill the 100 bytes exactly.
    QCOMPARE(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText(), QString(50, QChar(0xE9)));
    QTest::mouseClick(child<QPushButton>(window, "btnSave"), Qt::LeftButton);
    // The text was just saved, so closing asks nothing. Closing alone releases the file: the
    // window object still exists when the box is opened below.
    window->close();

    kb::KeyBox box(boxPath(), kelvora::crypto::defaultScrambleTable());
    box.setPassword("pw");
    QCOMPARE(QString::fromStdString(box.text("item").value_or("?")), QString(50, QChar(0xE9)));
}

void KeyBoxWindowTest::deleteFlows() {
    makeKeyBox(boxPath(), "pw", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    const std::string before = fileBytes(boxPath());
    auto window = showWindow();
    QVERIFY(window);

    // With nothing selected, Delete and Copy have nothing to work on.
    QVERIFY(!child<QPushButton>(window, "btnDel")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "btnCopy")->isEnabled());

    clickRow(*window, 0);
    QTRY_VERIFY(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->isVisible());
    QVERIFY(child<QPushButton>(window, "btnDel")->isEnabled());
    QVERIFY(child<QPushButton>(window, "btnCopy")->isEnabled());
    ModalScript script;
    SeenMessage question;
    script.then(answer(QMessageBox::Cancel, &question));
    QTest::mouseClick(child<QPushButton>(window, "btnDel"), Qt::LeftButton);
    QTRY_VERIFY(script.finished());
    QCOMPARE(question.text, QStringLiteral("delete this item,are you sure?"));
    QCOMPARE(question.title, QString());
    QCOMPARE(question.icon, QMessageBox::Information);
    // The answer was Cancel, so the list and the file must be as before.
    QCOMPARE(listed(*window), (QStringList{"a", "b", "c"}));
    QCOMPARE(fileBytes(boxPath()), before);

    // The same script goes on being used: a step added after it has finished waits for the next
    // modal box.
    script.then(answer(QMessageBox::Ok, &question));
    QTest::mouseClick(child<QPushButton>(window, "btnDel"), Qt::LeftButton);
    QTRY_VERIFY(script.finished());
    QCOMPARE(listed(*window), (QStringList{"b", "c"}));
    QVERIFY(!child<kelvora::app::LimitedMemo>(window, "mmoPwd")->isVisible());
    // With the shown item gone no other takes its place, which is also why Delete and Copy are
    // disabled again.
    QCOMPARE(window->ShownItemIndex, -1);
    QVERIFY(!child<QPushButton>(window, "btnDel")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "btnCopy")->isEnabled());
    // A record takes 329 bytes. The password's record and the two remaining items make three, 987
    // bytes, so the file really shrinks from its former four records and no emptied slot is kept.
    QCOMPARE(std::filesystem::file_size(boxPath()), 3u * 329u);

    // Row 1 is now "c", the last item of the three before the deletion.
    clickRow(*window, 1);
    QTRY_COMPARE(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText(),
                 QStringLiteral("3"));  // the moved record keeps its text
}

void KeyBoxWindowTest::closingAfterDiscardingReleasesTheFile() {
    makeKeyBox(boxPath(), "pw", {{"item", "kept"}});
    const std::string before = fileBytes(boxPath());
    auto window = showWindow();
    QVERIFY(window);
    bool held = false;
    try {
        // Opening through KeyBoxFile must fail while the window holds the file. Plain reading, as
        // in fileBytes, is another matter.
        kb::KeyBoxFile::open(boxPath());
    } catch (const kelvora::EFOpenError&) {
        held = true;
    }
    QVERIFY(held);  // nobody else can change the file while the window is open
    clickRow(*window, 0);
    QTRY_VERIFY(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->isVisible());
    QTest::keyClicks(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), QStringLiteral(" lost"));
    QVERIFY(child<QPushButton>(window, "btnSave")->isEnabled());
    ModalScript discard;
    SeenMessage seen;
    discard.then(answer(QMessageBox::Discard, &seen));
    window->close();
    // close() comes back only after the question has been answered, so no waiting is needed here.
    QVERIFY(discard.finished());
    QVERIFY(!window->isVisible());
    QCOMPARE(fileBytes(boxPath()), before);
    kb::KeyBoxFile reopened = kb::KeyBoxFile::open(boxPath());
    // The password's record and the one item. That the file opens at all, with the window object
    // still alive, shows that the close released it.
    QCOMPARE(reopened.count(), 2);
}

void KeyBoxWindowTest::addAsksAboutTheUnsavedText_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("stored");  // the first item's text afterwards
    QTest::newRow("Cancel: no new item, the text stays") << int(QMessageBox::Cancel) << "first";
    QTest::newRow("Save, then add") << int(QMessageBox::Save) << "first typed";
    QTest::newRow("Discard, then add") << int(QMessageBox::Discard) << "first";
}

// Typed text is asked about before Add shows another item, as before
// choosing another one.
void KeyBoxWindowTest::addAsksAboutTheUnsavedText() {
    QFETCH(int, answer);
    QFETCH(QString, stored);
    auto window = showItem({{"one", "first"}}, 0);
    QVERIFY(window);
    QTest::keyClick(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), QStringLiteral(" typed"));

    SeenMessage seen;
    ModalScript script;
    script.then(::answer(QMessageBox::StandardButton(answer), &seen));
    const bool adds = answer != QMessageBox::Cancel;
    // The name is asked for only after the unsaved text has been settled. With Cancel no such step
    // is queued, since Add must stop before its input box.
    if (adds) script.then(typeName(QStringLiteral("two")));
    QTest::mouseClick(child<QPushButton>(window, "btnAdd"), Qt::LeftButton);
    QTRY_VERIFY(script.finished());
    QCOMPARE(seen.text, QStringLiteral("Content is changed,not save?"));
    QCOMPARE(listed(*window), adds ? QStringList({"one", "two"}) : QStringList({"one"}));
    if (!adds) {
        QCOMPARE(child<kelvora::app::LimitedMemo>(window, "mmoPwd")->toPlainText(), QStringLiteral("first typed"));
        // After Cancel the text is still unsaved, so Save must stay available.
        QVERIFY(child<QPushButton>(window, "btnSave")->isEnabled());
    }
    window.reset();
    kb::KeyBox box(boxPath(), kelvora::crypto::defaultScrambleTable());
    box.setPassword("pw");
    QCOMPARE(QString::fromStdString(box.text("one").value_or("?")), stored);
}

// Shown by default; hidden, the text stays off a shared screen while the
// items can still be chosen and copied.
void KeyBoxWindowTest::noteTextCanBeHidden() {
    auto window = showItem({{"one", "first"}, {"two", "second"}}, 0);
    QVERIFY(window);
    // Far longer than the test takes, so the timed clearing cannot empty the clipboard between the
    // copy and the check.
    window->clipboardClearMs = 100000;
    auto* show = child<QCheckBox>(window, "chkShowText");
    auto* memo = child<kelvora::app::LimitedMemo>(window, "mmoPwd");
    QVERIFY(show->isChecked());
    QVERIFY(memo->isVisible());
    show->click();
    QVERIFY(!memo->isVisible());
    QVERIFY(child<QLabel>(window, "lblTextHidden")->isVisible());
    QVERIFY(!window->grab().toImage().isNull());
    // Choosing another item normally brings up the memo. While the text is hidden it must load the
    // item without doing so.
    clickRow(*window, 1);
    QTRY_COMPARE(window->ShownItemIndex, 1);
    QVERIFY(!memo->isVisible());
    QTest::mouseClick(child<QPushButton>(window, "btnCopy"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("second"));
    // Empties the clipboard by hand, because the clearing delay set above is too long to wait for.
    QGuiApplication::clipboard()->clear();
    show->click();
    QVERIFY(memo->isVisible());
    QVERIFY(!child<QLabel>(window, "lblTextHidden")->isVisible());
    // The memo followed the selection while hidden, so it shows the second item's text and not the
    // one it held when it was hidden.
    QCOMPARE(memo->toPlainText(), QStringLiteral("second"));
}

// --- opening the key box ---------------------------------------------------

void KeyBoxWindowTest::firstOpeningAsksThreeTimesAndLeavesOneRecord() {
    QVERIFY(!std::filesystem::exists(boxPath()));
    QWidget owner;
    QString initCaption;
    QString openCaption;
    bool cancelEnabled = true;
    // Starts as the opposite of what is expected, like boxRows and initAgainShown below, so a step
    // that never stored its finding would be noticed.
    bool againShown = true;
    int boxRows = -1;
    bool initAgainShown = false;
    ModalScript script;
    // Three modal windows come in turn: the dialog that sets the password, the dialog that asks
    // for it, and the key box window. The new password is thus typed once more before the box
    // opens. Its blanks the second time are trimmed, so " secret " still matches.
    script.then(typePasswords("secret", "secret", &initCaption, &cancelEnabled, &initAgainShown))
        .then(typePasswords(" secret ", QString(), &openCaption, nullptr, &againShown))
        .then([&boxRows](QWidget* modal) {
            auto* window = qobject_cast<TfrmBox*>(modal);
            KELVORA_REQUIRE_MODAL(window != nullptr, modal);
            boxRows = child<QListWidget>(window, "lstName")->count();
            window->close();
        });
    kelvora::app::openKeyBox(&owner, boxPath(), kelvora::crypto::defaultScrambleTable());
    QVERIFY(script.finished());
    QCOMPARE(initCaption, QStringLiteral("Initialize Password"));
    QVERIFY(cancelEnabled);
    QVERIFY(initAgainShown);
    QCOMPARE(openCaption, QStringLiteral("Input Password"));
    QVERIFY(!againShown);
    // The password's record is not an item and must not show up in the list.
    QCOMPARE(boxRows, 0);
    // Exactly one record of 329 bytes, the password's.
    QCOMPARE(std::filesystem::file_size(boxPath()), 329u);
    kb::KeyBoxFile file = kb::KeyBoxFile::open(boxPath());
    // Checks the password against the file itself, without the window.
    QVERIFY(kb::passwordMatches(file, "secret"));
}

void KeyBoxWindowTest::firstPasswordCanBeBackedOut_data() {
    // Both states count as having no password yet, and both must lead to the same dialog.
    QTest::addColumn<bool>("fileBefore");  // the empty file made at start-up, or none
    QTest::addColumn<bool>("closeBox");    // else Cancel
    QTest::newRow("no file, Cancel") << false << false;
    QTest::newRow("no file, close box") << false << true;
    QTest::newRow("empty file, Cancel") << true << false;
}

// Backing out of the first password changes nothing; the next opening asks
// for it again.
void KeyBoxWindowTest::firstPasswordCanBeBackedOut() {
    QFETCH(bool, fileBefore);
    QFETCH(bool, closeBox);
    // Creates the file without any record, so it is zero bytes long.
    if (fileBefore) kb::KeyBoxFile::create(boxPath()).close();
    QWidget owner;
    // The second round shows that the first one left nothing behind that would change the
    // question.
    for (int opening = 0; opening < 2; ++opening) {
        QString caption;
        int unexpected = 0;
        ModalScript script;
        script
            .then([&](QWidget* modal) {
                auto* dialog = qobject_cast<TfrmPwd*>(modal);
                KELVORA_REQUIRE_MODAL(dialog != nullptr, modal);
                caption = dialog->windowTitle();
                QTest::keyClicks(child<QLineEdit>(dialog, "edt1"), QStringLiteral("half typed"));
                if (closeBox)
                    dialog->close();
                else
                    QTest::mouseClick(child<QPushButton>(dialog, "btnCacel"), Qt::LeftButton);
            })
            .dismissUnexpected(&unexpected);
        kelvora::app::openKeyBox(&owner, boxPath(), kelvora::crypto::defaultScrambleTable());
        QCOMPARE(caption, QStringLiteral("Initialize Password"));
        QCOMPARE(unexpected, 0);
        QCOMPARE(std::filesystem::exists(boxPath()), fileBefore);
        // Still zero bytes, so the half-typed password was not written.
        if (fileBefore) QCOMPARE(std::filesystem::file_size(boxPath()), 0u);
    }
}

void KeyBoxWindowTest::openingChecksThePassword_data() {
    QTest::addColumn<QString>("typed");
    // Together with `opens` this decides which steps the script gets, so a new row needs both to
    // agree with `typed`.
    QTest::addColumn<QString>("retyped");  // after "Try Again"; null: Cancel
    QTest::addColumn<bool>("opens");
    QTest::newRow("right") << "pw" << QString() << true;
    QTest::newRow("blanks around it") << "  pw  " << QString() << true;
    QTest::newRow("wrong, then Cancel") << "pW" << QString() << false;
    QTest::newRow("wrong, then the right one") << "pW"
                                               << "pw" << true;
    QTest::newRow("wrong twice, then Cancel") << "pW"
                                              << "Pw" << false;
    // An empty password ends the opening silently: no error box is expected and no window.
    QTest::newRow("empty") << "" << QString() << false;
}

// A wrong password is told with the plain box ("password Error !"), which
// offers to type it again in the same dialog.
void KeyBoxWindowTest::openingChecksThePassword() {
    QFETCH(QString, typed);
    QFETCH(QString, retyped);
    QFETCH(bool, opens);
    makeKeyBox(boxPath(), "pw", {{"item", "text"}});
    const std::string before = fileBytes(boxPath());

    QWidget owner;
    SeenMessage seen;
    bool windowShown = false;
    ModalScript script;
    script.then(typePasswords(typed));
    // Mirrors the trimming, so "  pw  " counts as right while "pW" is wrong because case matters.
    // Empty input is left out, as it brings no error box.
    const bool wrong = !typed.isEmpty() && typed.trimmed() != QStringLiteral("pw");
    if (wrong) script.then(answer(retyped.isNull() ? QMessageBox::Cancel : QMessageBox::Retry, &seen));
    if (!retyped.isNull()) {
        script.then([retyped](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmPwd*>(modal);
            KELVORA_REQUIRE_MODAL(dialog != nullptr, modal);
            QTest::keyClicks(child<QLineEdit>(dialog, "edt1"), retyped);  // over the selected wrong one
            clickLater(child<QPushButton>(dialog, "btnOk"));
        });
        // Only the "wrong twice" row gets here. The second error box is answered with Cancel and
        // overwrites what was recorded of the first.
        if (!opens) script.then(answer(QMessageBox::Cancel, &seen));
    }
    if (opens) {
        script.then([&windowShown](QWidget* modal) {
            windowShown = qobject_cast<TfrmBox*>(modal) != nullptr;
            // Closes whatever modal came, also a wrong one, so that openKeyBox returns and the
            // check on windowShown can report it.
            modal->close();
        });
    }
    kelvora::app::openKeyBox(&owner, boxPath(), kelvora::crypto::defaultScrambleTable());
    QVERIFY(script.finished());
    // No dialog may be left open once the command has returned.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(windowShown, opens);
    QCOMPARE(seen.text, wrong ? QStringLiteral("password Error !") : QString());
    if (wrong) {
        QCOMPARE(seen.title, QStringLiteral("Kelvora"));  // the plain box
        QCOMPARE(seen.buttons, QMessageBox::Retry | QMessageBox::Cancel);
    }
    // Neither a refused nor a successful opening writes to the file.
    QCOMPARE(fileBytes(boxPath()), before);
}

void KeyBoxWindowTest::openingAfterAPasswordChange() {
    makeKeyBox(boxPath(), "old", {{"item", "text"}, {"bare", ""}});
    kb::ReencryptKeyBox(boxPath(), "old", "new");

    // The list is sorted, so "bare" is row 0 and "item" is row 1, although "item" was written
    // first.
    QCOMPARE(openAndShow(QStringLiteral("new"), 1), QStringLiteral("text"));

    QWidget owner;
    SeenMessage refused;
    ModalScript script;
    // The old password must now be refused, otherwise the change would only have added a second
    // way in.
    script.then(typePasswords("old")).then(answer(QMessageBox::Cancel, &refused));
    kelvora::app::openKeyBox(&owner, boxPath(), kelvora::crypto::defaultScrambleTable());
    QVERIFY(script.finished());
    QCOMPARE(refused.text, QStringLiteral("password Error !"));
}

void KeyBoxWindowTest::keyBoxesAreSharedWithTheCommandLine() {
    const QString box = QString::fromStdString(boxPath().string());
    const QString passwordFile = home_->file(QStringLiteral("pw.txt"));
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the command line program reads it. The line end is not part of the password: the
    // window later opens the box with "pw".
    std::ofstream(passwordFile.toStdString()) << "pw\n";
    const auto cli = [&](const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        process.start(QStringLiteral(KELVORA_CLI_PATH),
                      QStringList{"keybox", "--file", box, "--password-file", passwordFile} + arguments);
        process.write(input);
        // Ends the program's input. A command that reads its text to the end would wait forever
        // without it.
        process.closeWriteChannel();
        process.waitForFinished(30000);
        return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()));
    };

    // Written by kelvora-cli, opened by the desktop program.
    QCOMPARE(cli({"init"}).first, 0);
    QCOMPARE(cli({"add", "from cli"}).first, 0);
    // The line end after the text is not stored, as the window shows "cli text" without it.
    QCOMPARE(cli({"set", "from cli"}, "cli text\n").first, 0);
    QCOMPARE(openAndShow(QStringLiteral("pw"), 0), QStringLiteral("cli text"));

    // Written by the desktop program, read by kelvora-cli.
    {
        // The window lives in a block of its own, so it has released the file when the command
        // line program opens it afterwards.
        auto window = showWindow();
        QVERIFY(window);
        ModalScript script;
        script.then(typeName(QString::fromUtf8("from gui \xC3\xA9")));
        QTest::mouseClick(child<QPushButton>(window, "btnAdd"), Qt::LeftButton);
        QTRY_VERIFY(script.finished());
        // typeText and not keyClicks, because the text ends in a letter outside ASCII. The saved
        // name and text must come back from the command line program as the same UTF-8 bytes.
        typeText(child<kelvora::app::LimitedMemo>(window, "mmoPwd"), QString::fromUtf8("gui text \xC3\xA9"));
        QTest::mouseClick(child<QPushButton>(window, "btnSave"), Qt::LeftButton);
    }
    QCOMPARE(cli({"list"}), std::make_pair(0, QString::fromUtf8("from cli\nfrom gui \xC3\xA9\n")));
    QCOMPARE(cli({"show", QString::fromUtf8("from gui \xC3\xA9")}),
             std::make_pair(0, QString::fromUtf8("gui text \xC3\xA9\n")));
}

// With the strong format chosen, the first opening makes a strong box; an
// existing strong box opens after its password (a wrong one is refused and
// may be typed again), lists its notes, and every change the window makes is
// saved into it.
void KeyBoxWindowTest::strongKeyBoxesAreMadeWhenChosenAndOpenInTheWindow() {
    // The setting is global and shared by the whole test program, so its former value is kept to
    // be put back.
    const std::string chosenBefore = kelvora::config::SysConfig.KeyBoxFormat;
    kelvora::config::SysConfig.KeyBoxFormat = "strong";
    QWidget owner;
    {
        // A passphrase longer than a classic box's 16 bytes is taken whole.
        const QString passphrase = QStringLiteral("gravel orbit tulip meadow cactus");
        ModalScript script;
        script.then(typePasswords(passphrase, passphrase)).then(typePasswords(passphrase)).then([](QWidget* modal) {
            auto* window = qobject_cast<TfrmBox*>(modal);
            KELVORA_REQUIRE_MODAL(window != nullptr, modal);
            window->close();
        });
        kelvora::app::openKeyBox(&owner, boxPath(), kelvora::crypto::defaultScrambleTable());
        QVERIFY(script.finished());
        kelvora::config::SysConfig.KeyBoxFormat = chosenBefore;
        // A strong box is told by its first eight bytes.
        QVERIFY(fileBytes(boxPath()).starts_with("KvKeyBox"));
        kb::KeyBox made(boxPath(), kelvora::crypto::defaultScrambleTable());
        QVERIFY(made.unlock(passphrase.toStdString()));
    }

    // A classic box of two notes, made strong at the cheapest costs.
    std::filesystem::remove(boxPath());
    kelvora::testing::makeKeyBox(boxPath(), "pw", {{"mail", "hunter2"}, {"Bank", "1234"}});
    kb::UpgradeKeyBox(boxPath(), "pw", kelvora::crypto::defaultScrambleTable(), false, {8, 1});
    SeenMessage refusal;
    QStringList names;
    ModalScript script;
    script.then(typePasswords("wrong"))
        .then(answer(QMessageBox::Retry, &refusal))
        .then([](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmPwd*>(modal);
            KELVORA_REQUIRE_MODAL(dialog != nullptr, modal);
            auto* edit = child<QLineEdit>(dialog, "edt1");
            // Empties the box first, so the new password does not depend on the wrong one still
            // being selected.
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("pw"));
            clickLater(child<QPushButton>(dialog, "btnOk"));
        })
        .then([&names](QWidget* modal) {
            auto* window = qobject_cast<TfrmBox*>(modal);
            KELVORA_REQUIRE_MODAL(window != nullptr, modal);
            names = listed(*window);
            // Add asks for a name in another modal box, so it is clicked only after this step has
            // returned and the next step can type the name.
            clickLater(child<QPushButton>(window, "btnAdd"));
        })
        .then(typeName(QStringLiteral("added")))
        .then([](QWidget* modal) {
            // The same window comes up a second time here: once the input box is gone, it is the
            // active modal window again.
            auto* window = qobject_cast<TfrmBox*>(modal);
            KELVORA_REQUIRE_MODAL(window != nullptr, modal);
            window->close();
        });
    kelvora::app::openKeyBox(&owner, boxPath(), kelvora::crypto::defaultScrambleTable());
    QVERIFY(script.finished());
    QCOMPARE(refusal.text, QStringLiteral("password Error !"));
    // Sorted as in a classic box, and read before "added" was made.
    QCOMPARE(names, QStringList({"Bank", "mail"}));

    kb::KeyBox box(boxPath(), kelvora::crypto::defaultScrambleTable());
    // Adding an item from the window must keep the format and not write the box back as a classic
    // one.
    QVERIFY(box.isStrong());
    QVERIFY(box.unlock("pw"));
    // These are the names in stored order with the new item last, unlike the window's sorted list.
    QCOMPARE(box.names(), (std::vector<std::string>{"mail", "Bank", "added"}));
    QCOMPARE(box.text("mail"), std::optional<std::string>("hunter2"));
}

// Supplies main() with a full QApplication, which the widgets need. The class is declared in this
// source file, so the moc output has to be included after it.
QTEST_MAIN(KeyBoxWindowTest)
#include "KeyBoxWindowTest.moc"
