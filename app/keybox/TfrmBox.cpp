/*
 * Lets the user browse, edit, add and delete the items of one key box file, with the names in a
 * list and the chosen item's text in a memo. Three pieces of state hold it together: BoxFile is
 * the open file, ShownItemIndex is the row whose text the memo holds (negative for none), and the
 * enabled state of btnSave doubles as the mark for unsaved text. Actions that would replace that
 * text ask checkIsChange first. A classic box is listed on construction, a strong one when
 * setRecSysData unlocks it, so that call has to come before the window is run.
 */
#include "app/keybox/TfrmBox.h"

#include "app/common/AppMessages.h"
#include "app/common/Clipboard.h"
#include "app/common/Dialogs.h"
#include "app/common/Icons.h"
#include "app/keybox/KeyBoxItemDelegate.h"
#include "app/keybox/LimitedMemo.h"
#include "keybox/KeyBoxErrors.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kelvora::app {
namespace {

namespace kb = kelvora::keybox;

// Bytes that are not valid UTF-8 become replacement characters, so toBytes cannot get them back.
// That is why each row also keeps its stored bytes, and the file is asked with those.
QString fromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace

// The order matters: FormCreate asks BoxFile whether it is strong, and it fills and updates the
// widgets that buildControls made.
TfrmBox::TfrmBox(const std::filesystem::path& keyBoxFile, const crypto::ScrambleTable& table, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QCoreApplication::translate("TfrmBox", "My Key Box"));
    setObjectName(QStringLiteral("frmBox"));
    buildControls();
    BoxFile.emplace(keyBoxFile, table);
    FormCreate();
}

// closeEvent may have closed the file already; FormClose then returns at once.
TfrmBox::~TfrmBox() {
    FormClose();
}

void TfrmBox::buildControls() {
    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    pgcMain->setDocumentMode(true);  // flat tabs
    tsPassword = new QWidget(pgcMain);
    tsPassword->setObjectName(QStringLiteral("tsPassword"));
    pgcMain->addTab(tsPassword, toolIcon(ToolIcon::KeyBox), QCoreApplication::translate("TfrmBox", "My Password"));

    edtFilter = new QLineEdit(tsPassword);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setPlaceholderText(QCoreApplication::translate("TfrmBox", "Filter"));
    edtFilter->setClearButtonEnabled(true);
    edtFilter->setAccessibleName(ui(messages::KeyBoxFilterName));
    edtFilter->setAccessibleDescription(ui(messages::KeyBoxFilterDescription));
    lstName = new QListWidget(tsPassword);
    lstName->setObjectName(QStringLiteral("lstName"));
    lstName->setMinimumWidth(185);
    lstName->setSelectionMode(QAbstractItemView::SingleSelection);
    lstName->setUniformItemSizes(true);
    lstName->setItemDelegate(new KeyBoxItemDelegate(toolIcon(ToolIcon::KeyBox), lstName));
    lstName->setAccessibleName(ui(messages::KeyBoxItemsName));
    lstName->setAccessibleDescription(ui(messages::KeyBoxItemsDescription));

    grp1 = new QGroupBox(QCoreApplication::translate("TfrmBox", "Password List"), tsPassword);
    grp1->setObjectName(QStringLiteral("grp1"));
    // The limit counts UTF-8 bytes, not characters: a text with accented letters reaches it after
    // fewer characters than plain ASCII.
    mmoPwd = new LimitedMemo(static_cast<int>(kb::MaxTextBytes), grp1);
    mmoPwd->setObjectName(QStringLiteral("mmoPwd"));
    mmoPwd->setMinimumSize(300, 150);
    QFont memoFont = mmoPwd->font();
    memoFont.setPixelSize(33);
    mmoPwd->setFont(memoFont);
    // Hidden, the memo still holds its place: the buttons stay where they are.
    QSizePolicy keepPlace = mmoPwd->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    mmoPwd->setSizePolicy(keepPlace);
    mmoPwd->setAccessibleName(ui(messages::KeyBoxTextName));
    mmoPwd->setAccessibleDescription(ui(messages::KeyBoxTextDescription));
    mmoPwd->hide();
    lblTextHidden = new QLabel(ui(messages::KeyBoxTextHidden), grp1);
    lblTextHidden->setObjectName(QStringLiteral("lblTextHidden"));
    lblTextHidden->setAlignment(Qt::AlignCenter);
    lblTextHidden->setWordWrap(true);
    lblTextHidden->hide();
    // Shown by default; hidden, the text stays out of a shared screen.
    chkShowText = new QCheckBox(ui(messages::KeyBoxShowText), tsPassword);
    chkShowText->setObjectName(QStringLiteral("chkShowText"));
    chkShowText->setAccessibleDescription(ui(messages::KeyBoxShowTextDescription));
    chkShowText->setChecked(true);
    btnAdd = new QPushButton(QCoreApplication::translate("TfrmBox", "Add"), tsPassword);
    btnDel = new QPushButton(QCoreApplication::translate("TfrmBox", "Delete"), tsPassword);
    btnCopy = new QPushButton(QCoreApplication::translate("TfrmBox", "Copy"), tsPassword);
    btnSave = new QPushButton(QCoreApplication::translate("TfrmBox", "Save"), tsPassword);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCopy->setToolTip(
        QCoreApplication::translate("TfrmBox", "Copy the note to the clipboard; it is cleared again after 30 seconds"));
    btnAdd->setAccessibleDescription(ui(messages::KeyBoxAddDescription));
    btnDel->setAccessibleDescription(ui(messages::KeyBoxDeleteDescription));
    btnCopy->setAccessibleDescription(btnCopy->toolTip());
    btnSave->setAccessibleDescription(ui(messages::KeyBoxSaveDescription));
    // Disabled means nothing to save. checkIsChange reads this state, so enabling the button for
    // another reason would bring up the question about unsaved text.
    btnSave->setEnabled(false);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the filter
    // field would then press one of them.
    for (QPushButton* button : {btnAdd, btnDel, btnCopy, btnSave})
        button->setAutoDefault(false);

    auto* names = new QVBoxLayout;
    names->addWidget(edtFilter);
    names->addWidget(lstName, 1);
    // The memo and its stand-in share one place.
    auto* group = new QGridLayout(grp1);
    group->addWidget(mmoPwd, 0, 0);
    group->addWidget(lblTextHidden, 0, 0);
    auto* top = new QHBoxLayout;
    top->addLayout(names, 1);
    top->addWidget(grp1, 2);
    // Below the list and the text, never over them.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDel);
    buttons->addStretch();
    buttons->addWidget(chkShowText);
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnSave);
    auto* page = new QVBoxLayout(tsPassword);
    page->addLayout(top, 1);
    page->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgcMain);
    // The classic size, or the screen's free area when that is smaller (a
    // large scale factor).
    QSize size = sizeHint().expandedTo(QSize(631, 382));
    // With 600 x 400 pixels available, a size of 631 x 382 is cut to 584 x 360; with 1024 x 600 it
    // stays as it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 40));
    resize(size);

    // The selection, not the current row: the list makes its first row
    // current (unselected) when it gets the focus, and clicking that row
    // must still show it.
    connect(lstName, &QListWidget::itemSelectionChanged, this, [this] {
        // updatingList_ is set while the code itself changes the list, so that only the user's
        // selections load a text.
        if (!updatingList_) lstNameClick();
    });
    connect(btnAdd, &QPushButton::clicked, this, &TfrmBox::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmBox::btnDelClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmBox::btnSaveClick);
    connect(btnCopy, &QPushButton::clicked, this, &TfrmBox::btnCopyClick);
    connect(mmoPwd, &LimitedMemo::changed, this, &TfrmBox::mmoPwdChange);
    connect(edtFilter, &QLineEdit::textChanged, this, &TfrmBox::filterList);
    connect(chkShowText, &QCheckBox::toggled, this, &TfrmBox::updateView);
}

void TfrmBox::FormCreate() {
    // A strong box's names are sealed with its texts: listed once unlocked.
    if (BoxFile->isStrong()) {
        selectRowQuietly(-1);
        updateView();
        return;
    }
    listNames();
}

// Adds to the list without clearing it, so it may run once per window: from FormCreate for a
// classic box, from setRecSysData for a strong one. A second run would show each name twice.
void TfrmBox::listNames() {
    const std::vector<std::string> names = BoxFile->names();
    damaged_ = !BoxFile->damagedRecords().empty();
    updatingList_ = true;
    for (const std::string& name : names)
        insertSorted(name);
    updatingList_ = false;
    selectRowQuietly(-1);
    updateView();
}

// Leaves BoxFile empty, so nothing that reaches through it may run afterwards. Calling this again
// does no harm.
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

// A true answer from checkIsChange means the user cancelled or saving failed; the window then
// stays open with the text still in it.
void TfrmBox::reject() {
    if (checkIsChange()) return;
    QDialog::reject();
}

// The close box: QDialog turns it into reject(), which may keep the window.
void TfrmBox::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    // When reject() kept the window, QDialog leaves the event ignored, and the file has to stay
    // open for further work.
    if (event->isAccepted()) FormClose();
}

// For a strong box the password is tested here, and a wrong one throws before any name is listed.
// `derived` may be null; askPassword's check supplies it to spare a second key derivation. For a
// classic box the password is just handed on: the names are listed already and the check was made
// in the password dialog.
void TfrmBox::setRecSysData(const QString& password, const strong::PasswordKey* derived) {
    if (BoxFile->isStrong()) {
        if (!BoxFile->unlock(toBytes(password), derived)) throw kb::EKeyBoxPasswordError();
        listNames();
        return;
    }
    BoxFile->setPassword(toBytes(password));
}

// Returns true when the caller must stop. With unsaved text, Save gives false if the text was
// stored and true if storing failed, so a failed save does not lose it. Discard gives false but
// leaves the memo alone: the typed text stays there until the caller loads another or closes the
// window.
bool TfrmBox::checkIsChange() {
    if (!btnSave->isEnabled()) return false;
    QMessageBox box(QMessageBox::Information, QString(), ui(kb::messages::ContentChanged),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("unsavedBox"));
    box.button(QMessageBox::Discard)->setText(ui(messages::DiscardButton));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save:
            return !saveShownText();
        case QMessageBox::Discard:
            return false;
        default:
            return true;
    }
}

// Sorted as the system's list sorts: ignoring case. Equal names keep the
// order in which they came.
// The item keeps its stored name bytes; names that are not UTF-8 show with
// a replacement mark and still open, save and delete.
int TfrmBox::insertSorted(const std::string& bytes) {
    const QString name = fromBytes(bytes);
    int row = 0;
    // Going on while the result is 0 puts a new name after its equals: with "Bank" and "mail"
    // listed, "MAIL" passes both and gets row 2.
    while (row < lstName->count() && QString::compare(lstName->item(row)->text(), name, Qt::CaseInsensitive) <= 0) {
        ++row;
    }
    auto* item = new QListWidgetItem(name);
    // nameAt reads these bytes back whenever the file is asked for the item; the visible text
    // serves display, sorting and filtering.
    item->setData(Qt::UserRole, QByteArray::fromStdString(bytes));
    item->setToolTip(name);  // long names can be read in full
    item->setHidden(!edtFilter->text().isEmpty() && !name.contains(edtFilter->text(), Qt::CaseInsensitive));
    // Rows from this one on move down by one, so a ShownItemIndex set earlier may now point at the
    // wrong item. btnAddClick sets it anew after the call.
    lstName->insertItem(row, item);
    return row;
}

// Ignores case and looks at rows hidden by the filter too, so "Mail" is refused when "mail" exists
// but is filtered out.
bool TfrmBox::listHoldsName(const QString& name) const {
    for (int row = 0; row < lstName->count(); ++row) {
        if (QString::compare(lstName->item(row)->text(), name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Moves the selection without running lstNameClick, so the caller has to bring ShownItemIndex, the
// memo and updateView into line itself. A negative row clears both the selection and the current
// item.
void TfrmBox::selectRowQuietly(int row) {
    updatingList_ = true;
    if (row < 0) {
        lstName->clearSelection();
        lstName->setCurrentItem(nullptr);
    } else {
        lstName->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
    // Set to false rather than to its former value: called inside another muted stretch, this
    // would end that stretch early. The callers here therefore finish theirs first.
    updatingList_ = false;
}

int TfrmBox::selectedRow() const {
    const QList<QListWidgetItem*> selected = lstName->selectedItems();
    return selected.isEmpty() ? -1 : lstName->row(selected.first());
}

std::string TfrmBox::selectedName() const {
    return nameAt(selectedRow());
}

// An empty result stands for "no such row", and the callers test for it before they go to the
// file.
std::string TfrmBox::nameAt(int row) const {
    if (row < 0 || row >= lstName->count()) return {};
    return lstName->item(row)->data(Qt::UserRole).toByteArray().toStdString();
}

// Loading fires the change signal like typing does; what was loaded is not
// a change to save.
void TfrmBox::showText(const QString& text) {
    // loadText emits changed before it returns, and mmoPwdChange then enables Save; disabling the
    // button has to come second.
    mmoPwd->loadText(text);
    btnSave->setEnabled(false);
}

// Only empties the memo. It disappears from view when updateView runs with a negative
// ShownItemIndex.
void TfrmBox::hideText() {
    mmoPwd->loadText(QString());
    btnSave->setEnabled(false);
}

void TfrmBox::updateView() {
    const bool itemShown = ShownItemIndex >= 0;
    mmoPwd->setVisible(itemShown && chkShowText->isChecked());
    lblTextHidden->setVisible(itemShown && !chkShowText->isChecked());
    btnDel->setEnabled(selectedRow() >= 0);
    btnCopy->setEnabled(itemShown);
}

void TfrmBox::lstNameClick() {
    const int row = selectedRow();
    // The shown item itself (clicked again, or its selection cleared): it
    // stays shown with its text, edited or not.
    if (ShownItemIndex >= 0 && (row == ShownItemIndex || row < 0)) {
        selectRowQuietly(ShownItemIndex);
        return;
    }
    // The list has already moved its selection by now, so a cancelled change must put it back on
    // the item shown.
    if (checkIsChange()) {
        selectRowQuietly(ShownItemIndex);
        return;
    }
    const std::string name = nameAt(row);
    // Reached with an empty name when the selection was cleared and no item is shown.
    if (name.empty()) {
        updateView();
        return;
    }
    try {
        const std::optional<std::string> text = BoxFile->text(name);
        if (text) showText(fromBytes(*text));
        // Moved only after the read: if text() throws, the memo still holds the former item's
        // text, and saving must go on writing to that item.
        ShownItemIndex = row;
    } catch (const std::exception& error) {
        showError(this, QCoreApplication::translate("TfrmBox", "The item's text cannot be shown.\n%1")
                            .arg(QString::fromUtf8(error.what())));
    }
    updateView();
}

void TfrmBox::mmoPwdChange() {
    btnSave->setEnabled(true);
}

// Cancelling and confirming an empty field both return an empty string, so the caller cannot tell
// them apart.
QString TfrmBox::askItemName() {
    QInputDialog dialog(this);
    dialog.setWindowTitle(QCoreApplication::translate("TfrmBox", "Plase input item Name"));
    dialog.setLabelText(QCoreApplication::translate("TfrmBox", "Item Name:"));
    dialog.setTextValue(QString());
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.textValue();
}

// Typed text of the item shown is asked about first, as when another item
// is chosen.
void TfrmBox::btnAddClick() {
    if (checkIsChange()) return;
    const QString name = askItemName();
    if (!kb::isValidName(toBytes(name))) {
        showPlainMessage(this, ui(kb::messages::InvalidName));
        return;
    }
    if (listHoldsName(name)) {
        showPlainMessage(this, ui(kb::messages::ExistsName));
        return;
    }
    try {
        // The file is changed before the list: if add throws, the list, the memo and the selection
        // stay as they were.
        BoxFile->add(toBytes(name));
    } catch (const kb::EKeyBoxExistsError&) {
        showPlainMessage(this, ui(kb::messages::ExistsName));
        return;
    } catch (const std::exception& error) {
        showError(this, QCoreApplication::translate("TfrmBox", "The item cannot be added.\n%1")
                            .arg(QString::fromUtf8(error.what())));
        return;
    }
    const int row = insertSorted(toBytes(name));
    // The quiet selection skips lstNameClick, so the next lines do its work for the new item: an
    // empty memo, the new index and the refreshed view.
    selectRowQuietly(row);
    showText(QString());
    ShownItemIndex = row;
    updateView();
}

void TfrmBox::btnSaveClick() {
    saveShownText();
}

// Stores the memo as the text of the item it shows (the selected one, but
// while the selection moves to another item the question about unsaved
// text comes first, and the text belongs to the item shown).
bool TfrmBox::saveShownText() {
    const std::string name = ShownItemIndex >= 0 ? nameAt(ShownItemIndex) : selectedName();
    // With no item to write to there is nothing to store; true lets checkIsChange's caller carry
    // on.
    if (name.empty()) {
        btnSave->setEnabled(false);
        return true;
    }
    try {
        // On either kind of failure Save stays enabled, so the text still counts as unsaved and
        // can be tried again.
        if (!BoxFile->setText(name, toBytes(mmoPwd->toPlainText()))) {
            showError(this, QCoreApplication::translate(
                                "TfrmBox", "The text cannot be saved: the key box file holds no item of that name."));
            return false;
        }
        btnSave->setEnabled(false);
        return true;
    } catch (const std::exception& error) {
        showError(this, QCoreApplication::translate("TfrmBox", "The text cannot be saved.\n%1")
                            .arg(QString::fromUtf8(error.what())));
        return false;
    }
}

void TfrmBox::btnCopyClick() {
    if (ShownItemIndex < 0) return;
    // Takes what the memo holds now, including edits not yet saved, rather than the text in the
    // file.
    copySecret(mmoPwd->toPlainText(), clipboardClearMs);
}

// Rows are hidden, not removed, so row numbers and ShownItemIndex stay valid and a filtered-out
// item can remain shown. insertSorted applies the same test to new rows.
void TfrmBox::filterList(const QString& filter) {
    for (int row = 0; row < lstName->count(); ++row) {
        QListWidgetItem* item = lstName->item(row);
        item->setHidden(!filter.isEmpty() && !item->text().contains(filter, Qt::CaseInsensitive));
    }
}

void TfrmBox::btnDelClick() {
    const std::string name = selectedName();
    if (name.empty()) {
        showPlainMessage(this, ui(kb::messages::SelectItem));
        return;
    }
    if (!askOkCancel(this, ui(kb::messages::ConfirmDelete))) return;
    try {
        // The list never drops an item that the file keeps.
        if (!BoxFile->remove(name)) {
            showError(this, QCoreApplication::translate(
                                "TfrmBox", "The item cannot be deleted: the key box file holds no item of that name."));
            return;
        }
    } catch (const std::exception& error) {
        showError(this, QCoreApplication::translate("TfrmBox", "The item cannot be deleted.\n%1")
                            .arg(QString::fromUtf8(error.what())));
        return;
    }
    // Taking out the selected row can make the list select a neighbour; unmuted, that would run
    // lstNameClick while ShownItemIndex still holds the old row number.
    updatingList_ = true;
    // takeItem hands ownership of the item to the caller, hence the delete.
    delete lstName->takeItem(selectedRow());
    updatingList_ = false;
    selectRowQuietly(-1);
    hideText();
    // The rows below have moved up: after row 2 is deleted, the old row 3 is row 2, and a kept
    // index would let Save write to that item.
    ShownItemIndex = -1;
    updateView();
}

}  // namespace kelvora::app
