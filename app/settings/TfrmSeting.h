#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kelvora::app {

// The modal dialog "Options": shows the settings of Kelvora.ini and writes
// them back on Ok, backs up the key box file, and prepares a change of the
// key box password that the caller applies after the dialog has closed.
class TfrmSeting : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSeting(QWidget* parent = nullptr);

    // A verified key box password change, or three empty texts. The change
    // belongs to KeyBoxOfPassword, the file whose old password was checked,
    // whatever key box file the dialog saved.
    QString NewPassword;
    QString OldPassword;
    QString KeyBoxOfPassword;

    // Shows the folder browser with `title`, starting at `folder` when that
    // names an existing folder, else at `root` (the home folder when empty).
    // On a choice, replaces `folder` by the chosen path and returns true.
    bool BrowseForFolder(const QString& title, const QString& root, QString& folder);

public slots:
    void btnOkClick();
    void btnCancelClick();
    void btnViewClick();
    void btnResetTempFoldClick();
    void btnSelectFileClick();
    void btnBackupClick();
    void btnResetPwdClick();
    // "Strong key box" checked by the user: an existing classic key box is
    // upgraded once its password is given; otherwise new key boxes are made
    // strong.
    void chkStrongKeyBoxClick(bool checked);

    // The close box and Escape end the dialog like Cancel: a pending
    // password change is dropped with the unsaved settings.
    void reject() override;

private:
    // The window's widgets; tests find them by object name.
    QTabWidget* pgcSet;
    QWidget* tsNormal;
    QGroupBox* grpEncode;
    QRadioButton* rbNotEncode;
    QRadioButton* rbEncode;
    // Encryption "2": the Kelvora 2 format, which older Kelvora cannot open.
    QRadioButton* rbStrongEncode;
    QGroupBox* grpCompress;
    QRadioButton* rbNoCompress;
    QRadioButton* rbFaster;
    QRadioButton* rbNormalCompress;
    QRadioButton* rbBest;
    QGroupBox* grpPath;
    QLineEdit* edtTempPath;
    QPushButton* btnView;
    QPushButton* btnResetTempFold;
    QGroupBox* grpPwd;
    QLineEdit* edtKeyBoxFile;
    QPushButton* btnSelectFile;
    QPushButton* btnBackup;
    // The key box format ("KeyBoxFormat"); checked and fixed for a key box
    // that is strong already.
    QCheckBox* chkStrongKeyBox;
    QGroupBox* grpFileOper;
    QCheckBox* chkDelFile;
    QPushButton* btnResetPwd;
    // The system self-unlocking programs are made for ("SelfUnlockTarget").
    QGroupBox* grpSelfUnlock;
    QComboBox* cboSelfUnlockTarget;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    // One open-file dialog, shared by the key box "Browse..." and "Backup...".
    QFileDialog* dlgOpenKeyFile;

    void createControls();
    QWidget* createCommonPage();
    void describeFields();
    void layOut();
    void FormCreate();
    void clearPasswordChange();
    bool runKeyFileDialog(bool forBackup, QString& path);
    // Shows the format of the key box file named now, or the stored choice
    // for new key boxes when there is none yet.
    void showKeyBoxFormat();
    QString keyBoxPath() const;

    bool storedStrong_ = false;
};

}  // namespace kelvora::app
