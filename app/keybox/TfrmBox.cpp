#include "app/keybox/TfrmBox.h"

#include "app/common/Dialogs.h"
#include "app/common/Icons.h"
#include "app/keybox/KeyBoxItemDelegate.h"
#include "app/keybox/LimitedMemo.h"
#include "keybox/KeyBoxErrors.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kelvora::app {
namespace {

namespace kb = kelvora::keybox;

QString fromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace

TfrmBox::TfrmBox(const std::filesystem::path& keyBoxFile, const crypto::ScrambleTable& table, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("My Key Box"));
    setObjectName(QStringLiteral("frmBox"));
    buildControls();
    BoxFile.emplace(keyBoxFile, table);
    FormCreate();
}

TfrmBox::~TfrmBox() {
    FormClose();
}

void TfrmBox::buildControls() {
    pgcMain = new QTabWidget(this);
    pgcMain->setDocumentMode(true);  // flat tabs
    tsPassword = new QWidget(pgcMain);
    pgcMain->addTab(tsPassword, toolIcon(ToolIcon::KeyBox), QStringLiteral("My Password"));

    lstName = new QListWidget(tsPassword);
    lstName->setObjectName(QStringLiteral("lstName"));
    lstName->setFixedSize(185, 281);
    lstName->setSelectionMode(QAbstractItemView::SingleSelection);
    lstName->setUniformItemSizes(true);
    lstName->setItemDelegate(new KeyBoxItemDelegate(toolIcon(ToolIcon::KeyBox), lstName));

    grp1 = new QGroupBox(QStringLiteral("Password List"), tsPassword);
    mmoPwd = new LimitedMemo(static_cast<int>(kb::MaxTextBytes), grp1);
    mmoPwd->setObjectName(QStringLiteral("mmoPwd"));
    mmoPwd->setFixedSize(385, 281);
    QFont memoFont = mmoPwd->font();
    memoFont.setPixelSize(33);
    mmoPwd->setFont(memoFont);
    mmoPwd->hide();
    btnAdd = new QPushButton(QStringLiteral("Add"), grp1);
    btnDel = new QPushButton(QStringLiteral("Delete"), grp1);
    btnSave = new QPushButton(QStringLiteral("Save"), grp1);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setEnabled(false);
    for (QPushButton* button : {btnAdd, btnDel, btnSave})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDel);
    buttons->addWidget(btnSave);
    auto* group = new QVBoxLayout(grp1);
    group->addWidget(mmoPwd);
    group->addStretch();
    group->addLayout(buttons);
    auto* page = new QHBoxLayout(tsPassword);
    page->addWidget(lstName, 0, Qt::AlignTop);
    page->addWidget(grp1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgcMain);
    setFixedSize(sizeHint().expandedTo(QSize(631, 382)));

    // The selection, not the current row: the list makes its first row
    // current (unselected) when it gets the focus, and clicking that row
    // must still show it.
    connect(lstName, &QListWidget::itemSelectionChanged, this, [this] {
        if (!updatingList_) lstNameClick();
    });
    connect(btnAdd, &QPushButton::clicked, this, &TfrmBox::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmBox::btnDelClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmBox::btnSaveClick);
    connect(mmoPwd, &LimitedMemo::changed, this, &TfrmBox::mmoPwdChange);
}

void TfrmBox::FormCreate() {
    const std::vector<std::string> names = BoxFile->names();
    damaged_ = !BoxFile->damagedRecords().empty();
    updatingList_ = true;
    for (const std::string& name : names)
        insertSorted(fromBytes(name));
    updatingList_ = false;
    selectRowQuietly(-1);
}

void TfrmBox::FormClose() {
    if (!BoxFile) return;
    try {
        BoxFile->close();
    } catch (const std::exception&) {
        // Every change was written through when it was made; closing only
        // releases the file, so a failure here loses nothing.
    }
    BoxFile.reset();
}

void TfrmBox::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

void TfrmBox::setRecSysData(const QString& password) {
    BoxFile->setPassword(toBytes(password));
}

bool TfrmBox::checkIsChange() {
    if (!btnSave->isEnabled()) return false;
    return !askOkCancel(this, QString::fromLatin1(kb::messages::ContentChanged));
}

// Sorted as the system's list sorts: ignoring case. Equal names keep the
// order in which they came.
int TfrmBox::insertSorted(const QString& name) {
    int row = 0;
    while (row < lstName->count() && QString::compare(lstName->item(row)->text(), name, Qt::CaseInsensitive) <= 0) {
        ++row;
    }
    auto* item = new QListWidgetItem(name);
    item->setToolTip(name);  // long names can be read in full
    lstName->insertItem(row, item);
    return row;
}

bool TfrmBox::listHoldsName(const QString& name) const {
    for (int row = 0; row < lstName->count(); ++row) {
        if (QString::compare(lstName->item(row)->text(), name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

void TfrmBox::selectRowQuietly(int row) {
    updatingList_ = true;
    if (row < 0) {
        lstName->clearSelection();
        lstName->setCurrentItem(nullptr);
    } else {
        lstName->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
    updatingList_ = false;
}

int TfrmBox::selectedRow() const {
    const QList<QListWidgetItem*> selected = lstName->selectedItems();
    return selected.isEmpty() ? -1 : lstName->row(selected.first());
}

std::string TfrmBox::selectedName() const {
    const int row = selectedRow();
    return row < 0 ? std::string() : toBytes(lstName->item(row)->text());
}

// Loading fires the change signal like typing does; what was loaded is not
// a change to save.
void TfrmBox::showText(const QString& text) {
    mmoPwd->loadText(text);
    mmoPwd->show();
    btnSave->setEnabled(false);
}

void TfrmBox::lstNameClick() {
    if (checkIsChange()) {
        selectRowQuietly(ShownItemIndex);
        return;
    }
    const std::string name = selectedName();
    if (name.empty()) return;
    const int row = selectedRow();
    try {
        const std::optional<std::string> text = BoxFile->text(name);
        if (text) showText(fromBytes(*text));
        ShownItemIndex = row;
    } catch (const std::exception& error) {
        showError(this, QStringLiteral("The item's text cannot be shown.\n%1").arg(QString::fromUtf8(error.what())));
    }
}

void TfrmBox::mmoPwdChange() {
    btnSave->setEnabled(true);
}

QString TfrmBox::askItemName() {
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Plase input item Name"));
    dialog.setLabelText(QStringLiteral("Item Name:"));
    dialog.setTextValue(QString());
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.textValue();
}

void TfrmBox::btnAddClick() {
    const QString name = askItemName();
    if (!kb::isValidName(toBytes(name))) {
        showPlainMessage(this, QString::fromLatin1(kb::messages::InvalidName));
        return;
    }
    if (listHoldsName(name)) {
        showPlainMessage(this, QString::fromLatin1(kb::messages::ExistsName));
        return;
    }
    try {
        BoxFile->add(toBytes(name));
    } catch (const kb::EKeyBoxExistsError&) {
        showPlainMessage(this, QString::fromLatin1(kb::messages::ExistsName));
        return;
    } catch (const std::exception& error) {
        showError(this, QStringLiteral("The item cannot be added.\n%1").arg(QString::fromUtf8(error.what())));
        return;
    }
    // Adding does not ask about unsaved changes: text typed for the item
    // shown before is dropped.
    const int row = insertSorted(name);
    selectRowQuietly(row);
    showText(QString());
    ShownItemIndex = row;
}

void TfrmBox::btnSaveClick() {
    const std::string name = selectedName();
    if (name.empty()) {
        btnSave->setEnabled(false);
        return;
    }
    try {
        BoxFile->setText(name, toBytes(mmoPwd->toPlainText()));
        btnSave->setEnabled(false);
    } catch (const std::exception& error) {
        showError(this, QStringLiteral("The text cannot be saved.\n%1").arg(QString::fromUtf8(error.what())));
    }
}

void TfrmBox::btnDelClick() {
    const std::string name = selectedName();
    if (name.empty()) {
        showPlainMessage(this, QString::fromLatin1(kb::messages::SelectItem));
        return;
    }
    if (!askOkCancel(this, QString::fromLatin1(kb::messages::ConfirmDelete))) return;
    try {
        BoxFile->remove(name);
    } catch (const std::exception& error) {
        showError(this, QStringLiteral("The item cannot be deleted.\n%1").arg(QString::fromUtf8(error.what())));
        return;
    }
    updatingList_ = true;
    delete lstName->takeItem(selectedRow());
    updatingList_ = false;
    selectRowQuietly(-1);
    mmoPwd->hide();
    ShownItemIndex = -1;
}

}  // namespace kelvora::app
