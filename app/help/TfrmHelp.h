#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kelvora::app {

// The about box "Help Info": the logo, the version, the home page address and
// the way into the user manual.
class TfrmHelp : public QDialog {
    Q_OBJECT

public:
    explicit TfrmHelp(QWidget* parent = nullptr);

public slots:
    void lblUrlClick();
    void btnCloseClick();
    void btnHelpClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's widgets; tests find them by object name.
    QLabel* imgbrand;
    QLabel* lblVersion;
    QLabel* lblUrl;
    QPushButton* btnClose;
    QPushButton* btnHelp;

    void createControls();
    void layOut();

    QString address_;
};

}  // namespace kelvora::app
