#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace kelvora::app {

// The about box "Help Info": the logo, the version, the home page address and
// the way into the user manual.
class TfrmHelp : public QDialog {
    Q_OBJECT

public:
    explicit TfrmHelp(QWidget* parent = nullptr);

    // The manual's own window, when Help opened one (no browser answered).
    QWidget* manualWindow() const { return manual_.data(); }
    // Gives that window to `owner`, so that it stays open after the box.
    void releaseManual(QWidget* owner);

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
    void showManual(const QString& indexPage);

    QString address_;
    QPointer<QWidget> manual_;
};

}  // namespace kelvora::app
