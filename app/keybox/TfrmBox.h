#pragma once

#include "app/common/Clipboard.h"
#include "core/crypto/Scramble.h"
#include "keybox/KeyBox.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace kelvora::app {

class LimitedMemo;

// "My Key Box": the sorted list of item names, the selected item's text and
// the buttons to add, delete and save items. Every change is written to the
// key box file at once; the file stays open and locked while the window is.
class TfrmBox : public QDialog {
    Q_OBJECT
public:
    // Opens the key box file (FormCreate); raises the library's open errors.
    TfrmBox(const std::filesystem::path& keyBoxFile, const crypto::ScrambleTable& table, QWidget* parent = nullptr);
    ~TfrmBox() override;

    // Hands over the verified key box password. A strong box is opened
    // with it then (with `derived`, the password key the caller derived
    // when it checked the password, when given) and its notes listed;
    // raises EKeyBoxPasswordError when it does not open.
    void setRecSysData(const QString& password, const strong::PasswordKey* derived = nullptr);
    // Asks about unsaved text, when there is some: Save stores it and goes
    // on, Discard drops it, Cancel stays. True when the user stays (or the
    // text could not be stored).
    bool checkIsChange();
    // How long a note copied to the clipboard stays there.
    int clipboardClearMs = ClipboardClearMs;
    // Records of the file that could not be read whole when it was opened.
    bool hasDamagedRecords() const noexcept { return damaged_; }

    int ShownItemIndex = -1;

public slots:
    // Escape and the close box come here: unsaved text is asked about first.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void lstNameClick();
    void btnAddClick();
    void btnDelClick();
    void btnSaveClick();
    void mmoPwdChange();
    void btnCopyClick();
    void filterList(const QString& filter);

private:
    // The window's widgets; tests find them by object name.
    QTabWidget* pgcMain;
    QWidget* tsPassword;
    QGroupBox* grp1;
    QListWidget* lstName;
    LimitedMemo* mmoPwd;
    // Over the memo's place while the text is hidden.
    QLabel* lblTextHidden;
    QCheckBox* chkShowText;
    QPushButton* btnAdd;
    QPushButton* btnDel;
    QPushButton* btnSave;
    QPushButton* btnCopy;
    QLineEdit* edtFilter;

    void FormCreate();
    void listNames();
    void FormClose();
    void buildControls();
    QString askItemName();
    bool listHoldsName(const QString& name) const;
    int insertSorted(const std::string& name);
    bool saveShownText();
    std::string nameAt(int row) const;
    void selectRowQuietly(int row);
    void showText(const QString& text);
    void hideText();
    // Shows the memo or its stand-in, and enables the buttons that need an
    // item, as the state is now.
    void updateView();
    int selectedRow() const;
    std::string selectedName() const;

    std::optional<keybox::KeyBox> BoxFile;
    bool damaged_ = false;
    bool updatingList_ = false;
};

}  // namespace kelvora::app
