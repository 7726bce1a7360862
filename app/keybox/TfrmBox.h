#pragma once

#include "core/crypto/Scramble.h"
#include "keybox/KeyBox.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <optional>

class QGroupBox;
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

    // Hands over the verified key box password.
    void setRecSysData(const QString& password);
    // True when the user refuses to discard unsaved changes.
    bool checkIsChange();
    // Records of the file that could not be read whole when it was opened.
    bool hasDamagedRecords() const noexcept { return damaged_; }

    QTabWidget* pgcMain;
    QWidget* tsPassword;
    QGroupBox* grp1;
    QListWidget* lstName;
    LimitedMemo* mmoPwd;
    QPushButton* btnAdd;
    QPushButton* btnDel;
    QPushButton* btnSave;

    int ShownItemIndex = -1;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void lstNameClick();
    void btnAddClick();
    void btnDelClick();
    void btnSaveClick();
    void mmoPwdChange();

private:
    void FormCreate();
    void FormClose();
    void buildControls();
    QString askItemName();
    bool listHoldsName(const QString& name) const;
    int insertSorted(const QString& name);
    void selectRowQuietly(int row);
    void showText(const QString& text);
    int selectedRow() const;
    std::string selectedName() const;

    std::optional<keybox::KeyBox> BoxFile;
    bool damaged_ = false;
    bool updatingList_ = false;
};

}  // namespace kelvora::app
