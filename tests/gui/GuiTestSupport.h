#pragma once

// Shared pieces of the headless GUI tests: a temporary Kelvora home, and a
// script that answers the real modal dialogs (input boxes, message boxes) as
// they appear, so that a test drives whole flows through the windows.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

namespace kelvora::guitest {

// Fails the test step and closes the modal window, so that an unexpected
// dialog ends the flow instead of waiting forever for an answer.
#define KELVORA_REQUIRE_MODAL(condition, modal)                \
    do {                                                       \
        if (!(condition)) {                                    \
            if (auto* dialog_ = qobject_cast<QDialog*>(modal)) \
                dialog_->reject();                             \
            else                                               \
                (modal)->close();                              \
            QFAIL("unexpected modal window: " #condition);     \
        }                                                      \
    } while (false)

// A fresh, empty Kelvora home for the settings and the key box file, set in
// KELVORA_HOME for as long as the object lives.
class TemporaryHome {
public:
    TemporaryHome() { qputenv("KELVORA_HOME", dir_.path().toUtf8()); }
    ~TemporaryHome() { qunsetenv("KELVORA_HOME"); }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Types text key by key; characters beyond ASCII arrive as key events that
// carry their text, as an input method delivers them.
inline void typeInto(QWidget* widget, const QString& text) {
    for (const QChar character : text) {
        if (character.unicode() < 128)
            QTest::keyClick(widget, static_cast<char>(character.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

// Answers modal dialogs in order: each step acts on the next modal widget
// that appears (QApplication::activeModalWidget), once. The steps run from
// a 5 ms poll inside the dialog's own event loop, as a user would answer.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    ModalScript() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    ModalScript& then(Step step) {
        steps_.push_back(std::move(step));
        return *this;
    }

    // Every step has run.
    bool finished() const { return steps_.empty(); }
    int pending() const { return static_cast<int>(steps_.size()); }

    // Types the password key by key (twice where the box asks for it again)
    // and presses Enter. Takes the file commands' password box and the
    // one-line input box.
    ModalScript& typeText(const QString& text) { return typeTextInto(text, nullptr, nullptr, true); }

    // Records the box's title and prompt, then types as typeText does.
    ModalScript& typeTextInto(const QString& text, QString* title, QString* prompt, bool masked = false) {
        return then([text, title, prompt, masked](QWidget* modal) {
            if (title) *title = modal->windowTitle();
            if (auto* dialog = qobject_cast<QInputDialog*>(modal)) {
                if (prompt) *prompt = dialog->labelText();
                auto* edit = dialog->findChild<QLineEdit*>();
                KELVORA_REQUIRE_MODAL(edit != nullptr, modal);
                KELVORA_REQUIRE_MODAL(!masked || edit->echoMode() == QLineEdit::Password, modal);
                typeInto(edit, text);
                QTest::keyClick(edit, Qt::Key_Return);
                return;
            }
            auto* password = modal->findChild<QLineEdit*>(QStringLiteral("edtPassword"));
            auto* confirm = modal->findChild<QLineEdit*>(QStringLiteral("edtConfirm"));
            KELVORA_REQUIRE_MODAL(password != nullptr && confirm != nullptr, modal);
            KELVORA_REQUIRE_MODAL(password->echoMode() == QLineEdit::Password, modal);
            if (prompt) {
                QLabel* label = nullptr;
                for (QLabel* candidate : modal->findChildren<QLabel*>()) {
                    if (candidate->buddy() == password) label = candidate;
                }
                *prompt = label ? label->text() : QString();
            }
            typeInto(password, text);
            if (confirm->isVisible()) typeInto(confirm, text);
            QTest::keyClick(confirm->isVisible() ? confirm : password, Qt::Key_Return);
        });
    }

    // Then closes up to `times` further modal windows, counting them in
    // *count: for flows where no (further) dialog may appear, so that one
    // that does fails the test instead of waiting for ever.
    ModalScript& dismissUnexpected(int* count, int times = 8) {
        for (int i = 0; i < times; ++i) {
            then([count](QWidget* modal) {
                ++*count;
                qWarning("unexpected modal window: %s \"%s\"", modal->metaObject()->className(),
                         qPrintable(modal->windowTitle()));
                modal->hide();  // ends the window's modal loop whatever its buttons
            });
        }
        return *this;
    }

    // Presses Escape in the modal window.
    ModalScript& pressEscape() {
        return then([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    }

    // Records a message box's text (and title) and clicks one of its standard buttons.
    ModalScript& answerMessage(QMessageBox::StandardButton button, QString* text, QString* title = nullptr) {
        return then([button, text, title](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            KELVORA_REQUIRE_MODAL(box != nullptr, modal);
            if (text) *text = box->text();
            if (title) *title = box->windowTitle();
            QAbstractButton* target = box->button(button);
            KELVORA_REQUIRE_MODAL(target != nullptr, modal);
            target->click();
        });
    }

private:
    void poll() {
        if (steps_.empty()) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == handled_.data() || !modal->isVisible()) return;
        handled_ = modal;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (step) step(modal);
    }

    QTimer timer_;
    std::deque<Step> steps_;
    QPointer<QWidget> handled_;
};

// What a text box asked: its title and prompt.
struct Asked {
    QString title;
    QString prompt;
};

// Clicks `button`, types `text` into the text box it opens (see
// ModalScript::typeTextInto) and returns what the box asked; both are empty
// when no box appeared.
inline Asked clickAndType(QWidget* button, const QString& text) {
    Asked asked;
    ModalScript script;
    script.typeTextInto(text, &asked.title, &asked.prompt);
    QTest::mouseClick(button, Qt::LeftButton);
    if (!QTest::qWaitFor([&script] { return script.finished(); })) return Asked();
    return asked;
}

}  // namespace kelvora::guitest
