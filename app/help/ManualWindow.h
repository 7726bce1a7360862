#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QPushButton;
class QTextBrowser;

namespace kelvora::app {

// The user manual in a window of Kelvora's own, for a desktop where no
// browser answers: the pages with their links, Back, Forward, Contents and
// Close. Not modal; it stays open beside the main window.
class ManualWindow : public QWidget {
    Q_OBJECT

public:
    ManualWindow(const QString& indexPage, QWidget* parent);

    QUrl shownPage() const;

private:
    // The window's widgets; tests find them by object name.
    QTextBrowser* txtManual = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnForward = nullptr;
    QPushButton* btnContents = nullptr;
    QPushButton* btnClose = nullptr;

    QUrl index_;
};

// Asks the desktop's browser to open `page` (through xdg-open, whose exit
// status tells whether a browser took it) and calls `noBrowser` when none
// answers: xdg-open is missing, cannot start or ends with an error. The
// answer may come a moment later. Where xdg-open runs as long as the browser
// it started, it is left to run.
void openInBrowser(const QUrl& page, const std::function<void()>& noBrowser);

}  // namespace kelvora::app
