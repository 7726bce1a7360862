/*
 * Runs the unlock dialogue as a plain Win32 window and keeps slow work off the thread that owns
 * it. A press of Unlock collects the fields and either compares the password at once or, for a
 * strong body, sends the check to a worker thread; a match leads on to the folder, the question
 * about an existing file and a restore on a second worker. A 10 ms timer is the link back: it
 * copies the shared progress state to the bar and label, notices that the thread has ended and
 * picks the follow-up step. Job and result fields pass between the threads without a lock, so the
 * window's side fills them before the thread starts and reads the results after it ends.
 */
#include "selfunlock/winstub/SelfUnlockWindow.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/Printable.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/PathRules.h"
#include "core/password/PasswordRule.h"
#include "core/strong/KeyWrap.h"
#include "core/strong/StrongErrors.h"
#include "selfunlock/stub/RestoreWorker.h"
#include "selfunlock/stub/StubMessages.h"
#include "selfunlock/winstub/WinText.h"

#include <windows.h>
// windows.h first: the shell and control headers need its types.
#include <commctrl.h>
#include <shlobj.h>
#include <string>

namespace kelvora::selfunlock {
namespace {

namespace fs = std::filesystem;

// Sizes of the client area in pixels. The progress window is as wide as the form and centred in
// its height: (215 - 133) / 2 = 41, so it starts at y = 41 and lies over the folder row at y = 80.
constexpr int ClientWidth = 402;
constexpr int ClientHeight = 215;
constexpr int ProgressHeight = 133;
constexpr UINT_PTR Timer1 = 1;

// Numbered from 101 up, clear of the system's IDOK (1) and IDCANCEL (2), which IsDialogMessageW
// sends for Enter and Escape. IdCancel is therefore 105, not the value Escape produces.
enum ControlId : int { IdPassword = 101, IdPath, IdBrowse, IdRun, IdCancel, IdStep, IdBar };

// The folder of the program without a trailing "\", a drive root keeping its own.
std::wstring folderOf(const fs::path& program) {
    // "C:\Tools\report.exe" gives "C:\Tools", and "C:\report.exe" gives "C:\", whose three
    // characters are too few to lose the slash. A bare "C:" would mean the current folder of that
    // drive, so it becomes "C:\".
    fs::path folder = program.parent_path();
    std::wstring text = folder.wstring();
    if (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
    if (text.size() == 2 && text[1] == L':') text += L'\\';
    return text;
}

// The buffer has one element more than the text, because GetWindowTextW also writes a terminating
// null; the last resize takes it off again. An empty control gives an empty string.
std::wstring textOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Lives on the stack of runSelfUnlockWindow, while the window procedures and the worker hold plain
// pointers to it. It must therefore outlast both, which is why closing the window waits for the
// thread.
class Form {
public:
    Form(fs::path program, const std::optional<CarriedFile>& carried, std::wstring folder, ProgressState& progress)
        : program_(std::move(program)), carried_(carried), folder_(std::move(folder)), progress_(progress) {}

    int run(HINSTANCE instance);

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK progressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI workerMain(void* self);

    // What the worker thread does: check a Kelvora 2 body's password (the
    // key derivation takes about a second, and Cancel must reach it), or
    // restore.
    enum class Task { CheckPassword, Restore };
    // The answer of a password check.
    enum class Check { Opened, WrongPassword, Cancelled, Failed };

    void FormCreate(HWND window);
    void btnBrowseClick();
    void btnRunClick();
    // Makes the folder, asks about an existing file and starts the restore.
    void startRestore(crypto::Secret password);
    bool startWorker(Task task);
    void checkFinished();
    void restoreFinished();
    void dropPassword(crypto::Secret& password) const;
    void Timer1Timer();
    void showProgressWindow();
    HWND addControl(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int x, int y, int width,
                    int height, int id);
    // MessageBoxW runs its own message loop, so timer ticks still reach the form while a box is
    // open. Callers must have their state settled, worker_ above all, before they call this.
    void message(const std::wstring& text, UINT icon) const {
        MessageBoxW(window_, text.c_str(), caption_.c_str(), MB_OK | icon);
    }

    fs::path program_;
    std::optional<CarriedFile> carried_;
    std::wstring folder_;  // offered in "Select a Directory:"
    ProgressState& progress_;
    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    HWND edtPwd_ = nullptr;
    HWND edtPath_ = nullptr;
    HWND btnRun_ = nullptr;
    // Exists only while a worker runs. Its label and bar are destroyed with it and their handles
    // are not cleared, so lblStep_ and bar_ may be used only while worker_ is set.
    HWND frmProcess_ = nullptr;
    HWND lblStep_ = nullptr;
    HWND bar_ = nullptr;
    HFONT font_ = nullptr;
    std::wstring caption_;
    // Not null from a successful startWorker until the timer or WM_CLOSE has seen the thread end
    // and closed the handle. It doubles as the "busy" flag for the Unlock button and the timer.
    HANDLE worker_ = nullptr;
    Task task_ = Task::Restore;
    // Input for the worker, including the password it reads. It must not be changed while worker_
    // is set.
    RestoreJob job_;
    RestoreResult result_;
    Check check_ = Check::Failed;
    std::string checkFailure_;
    // Starts at 1, so closing the window without a restore reports failure to the caller.
    int exitCode_ = 1;
};

HWND Form::addControl(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int x, int y, int width,
                      int height, int id) {
    // For a child window the menu argument carries the control's id, which comes back in
    // WM_COMMAND. instance_ and font_ must be set by now; run() does that before it creates the
    // form.
    HWND control = CreateWindowExW(0, type, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, x, y, width, height,
                                   parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    return control;
}

void Form::FormCreate(HWND window) {
    // WM_CREATE arrives while CreateWindowExW is still running, so run() has no handle yet. It is
    // stored here first because the controls and message boxes below need it as parent or owner.
    window_ = window;
    caption_ = program_.filename().wstring() + widen(messages::CaptionSuffix);
    SetWindowTextW(window_, caption_.c_str());
    addControl(window_, L"STATIC", widen(messages::InputPassword).c_str(), 0, 24, 34, 120, 20, 0);
    edtPwd_ = addControl(window_, L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 150, 30, 228, 24,
                         IdPassword);
    SendMessageW(edtPwd_, EM_SETPASSWORDCHAR, L'*', 0);
    // A Kelvora 2 password may be longer than a V1.1 one.
    const bool strong = carried_ && carried_->strongBody;
    const password::PasswordRule& rule =
        password::rule(strong ? password::PasswordFormat::Strong : password::PasswordFormat::Classic);
    SendMessageW(edtPwd_, EM_LIMITTEXT, rule.maxBytes, 0);
    addControl(window_, L"STATIC", widen(messages::SelectDirectory).c_str(), 0, 24, 84, 120, 20, 0);
    edtPath_ = addControl(window_, L"EDIT", folder_.c_str(), WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 150, 80, 148, 24,
                          IdPath);
    addControl(window_, L"BUTTON", widen(messages::BrowseButton).c_str(), WS_TABSTOP | BS_PUSHBUTTON, 304, 79, 74, 26,
               IdBrowse);
    btnRun_ = addControl(window_, L"BUTTON", widen(messages::UnlockButton).c_str(), WS_TABSTOP | BS_DEFPUSHBUTTON,
                         (ClientWidth - 90) / 2, 145, 90, 30, IdRun);
    SetFocus(edtPwd_);
    // One timer serves the whole life of the window; between runs its ticks return at once because
    // worker_ is null.
    SetTimer(window_, Timer1, 10, nullptr);
}

void Form::btnBrowseClick() {
    BROWSEINFOW info{};
    info.hwndOwner = window_;
    info.pidlRoot = nullptr;  // the desktop
    const std::wstring title = widen(messages::SelectTargetDirectory);
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    // The returned item list belongs to the caller and is freed below, whether or not it converts
    // to a path. A null result means that nothing was chosen, and the folder field keeps its text.
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return;
    wchar_t path[MAX_PATH + 1] = {};
    if (SHGetPathFromIDListW(chosen, path)) SetWindowTextW(edtPath_, path);
    CoTaskMemFree(chosen);
}

void Form::dropPassword(crypto::Secret& password) const {
    password.wipe();
    // A Kelvora 2 check remembers the password key for the restore.
    strong::forgetRememberedKeys();
}

void Form::btnRunClick() {
    if (worker_) return;  // one restore at a time
    progress_.reset();
    std::wstring wide = textOf(edtPwd_);
    crypto::Secret password(narrow(wide));
    // Overwrites the wide copy as soon as the Secret has been made from it, so this buffer does
    // not go back to the heap with the password in it.
    crypto::secureWipe(wide.data(), wide.size() * sizeof(wchar_t));
    // The password is checked before any folder is made, so that a mistyped
    // password leaves no new empty folders behind.
    if (carried_ && carried_->strongBody) {
        // Tests the folder field before the key derivation, so that an empty one is reported
        // without the wait. startRestore tests it again, since it also serves the other path and
        // reads the field afresh.
        if (textOf(edtPath_).empty()) {
            dropPassword(password);
            message(widen(messages::CannotCreateDirectory), MB_ICONERROR);
            return;
        }
        // The key derivation runs on the worker, under the progress window.
        job_ = RestoreJob{program_, fs::path(), std::move(password), 0644, ExistingFile::Refuse};
        progress_.setStepText(std::string(strong::DerivingKeyText));
        if (startWorker(Task::CheckPassword)) showProgressWindow();
        return;
    }
    // Without a carried file there is nothing to compare with, so matches is false and the run
    // ends with the password message. Past this point carried_ is known to hold a value, which
    // startRestore relies on.
    const bool matches = carried_ && carried_->trailer.passwordMatches(password.str());
    if (!matches) {
        dropPassword(password);
        message(widen(locked::messages::PasswordError), MB_ICONERROR);
        return;
    }
    startRestore(std::move(password));
}

// Reached with a password already found right, either straight from the button or from
// checkFinished. It takes the password by value, so filling job_ anew below cannot disturb it, and
// each early return has to drop it.
void Form::startRestore(crypto::Secret password) {
    const std::wstring folderText = textOf(edtPath_);
    if (folderText.empty()) {
        dropPassword(password);
        message(widen(messages::CannotCreateDirectory), MB_ICONERROR);
        return;
    }
    const fs::path folder = absolutePath(fs::path(folderText));
    if (!makeFolders(folder)) {
        dropPassword(password);
        message(widen(messages::BadDirectory), MB_ICONERROR);
        return;
    }

    // A Kelvora 2 body keeps its name encrypted, so no file of its name can
    // be asked about: one met under that name is kept, and the restored file
    // saved beside it.
    ExistingFile existing = carried_->strongBody ? ExistingFile::KeepBoth : ExistingFile::Refuse;
    // Where a name can be planned and is already taken, the user decides: Yes replaces, No keeps
    // both under the numbered name shown in the question, Cancel stops with the folder already
    // made. No is the default button, so a hasty Enter does not overwrite a file.
    const std::optional<fs::path> output = plannedOutput(program_, folder);
    if (output && pathExists(*output)) {
        const std::wstring question =
            widen(messages::replaceInWindow(utf8Of(*output), utf8Of(locked::numberedName(*output, 2).filename())));
        const int answer =
            MessageBoxW(window_, question.c_str(), caption_.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (answer == IDCANCEL) {
            dropPassword(password);
            return;
        }
        existing = answer == IDYES ? ExistingFile::Replace : ExistingFile::KeepBoth;
    }

    job_ = RestoreJob{program_, folder, std::move(password), 0644, existing};
    result_ = RestoreResult{};
    if (startWorker(Task::Restore)) showProgressWindow();
}

bool Form::startWorker(Task task) {
    // Set before the thread exists, as workerMain reads it first. If the thread cannot be created,
    // the password is dropped here and the caller must not show the progress window.
    task_ = task;
    worker_ = CreateThread(nullptr, 0, workerMain, this, 0, nullptr);
    if (worker_) return true;
    dropPassword(job_.password);
    message(widen(messages::CannotStartRestore), MB_ICONERROR);
    return false;
}

// Runs on the worker thread and only records an outcome; the message boxes are left to the timer
// on the window's thread. The catches turn a cancelled, damaged or otherwise failed check into a
// Check value, because an exception leaving a thread function would end the whole program.
DWORD WINAPI Form::workerMain(void* self) {
    auto* form = static_cast<Form*>(self);
    if (form->task_ == Task::Restore) {
        form->result_ = RestoreWorker(form->job_, form->progress_);
        return 0;
    }
    form->checkFailure_.clear();
    try {
        form->check_ = passwordOpens(form->program_, *form->carried_, form->job_.password.str(), form->progress_)
                           ? Check::Opened
                           : Check::WrongPassword;
    } catch (const EAESExitError&) {
        form->check_ = Check::Cancelled;
    } catch (const strong::EDamaged& error) {
        form->check_ = Check::Failed;
        form->checkFailure_ = messages::damaged(error.detail());
    } catch (const std::exception& error) {
        form->check_ = Check::Failed;
        form->checkFailure_ = error.what();
    }
    return 0;
}

// Called right after the thread starts. No timer tick can come in between, since ticks are
// dispatched on this same thread, so the handles are set before Timer1Timer uses them.
void Form::showProgressWindow() {
    frmProcess_ = CreateWindowExW(0, L"KelvoraProgress", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0,
                                  (ClientHeight - ProgressHeight) / 2, ClientWidth, ProgressHeight, window_, nullptr,
                                  instance_, this);
    lblStep_ = addControl(frmProcess_, L"STATIC", L"", 0, 20, 18, ClientWidth - 40, 20, IdStep);
    bar_ = addControl(frmProcess_, PROGRESS_CLASSW, L"", 0, 20, 46, ClientWidth - 40, 22, IdBar);
    SendMessageW(bar_, PBM_SETRANGE32, 0, 100);
    addControl(frmProcess_, L"BUTTON", widen(messages::CancelButton).c_str(), WS_TABSTOP | BS_PUSHBUTTON,
               (ClientWidth - 90) / 2, 84, 90, 28, IdCancel);
    EnableWindow(btnRun_, FALSE);
    // The progress window is a sibling of the form's controls and has to be raised above them;
    // their WS_CLIPSIBLINGS style keeps them from painting over it.
    BringWindowToTop(frmProcess_);
}

void Form::Timer1Timer() {
    if (!worker_) return;
    const ProgressSnapshot view = progress_.snapshot();
    // Outside a stage the bar keeps its last position. The percentage fits directly, as the bar's
    // range is 0 to 100.
    if (view.inStage()) SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(view.percent), 0);
    const std::wstring step = widen(view.step);
    // Sets the label only when the step has changed; rewriting it on each tick, up to a hundred
    // times a second, would make it flicker.
    if (textOf(lblStep_) != step) SetWindowTextW(lblStep_, step.c_str());

    // A zero timeout only asks whether the thread has ended, so the window never blocks here. Once
    // it has, its results may be read.
    if (WaitForSingleObject(worker_, 0) == WAIT_TIMEOUT) return;
    CloseHandle(worker_);
    // Cleared before the follow-up step, which may open a message box or start the next worker.
    // With the old handle still set, a tick during the box would handle the same ending twice.
    worker_ = nullptr;
    DestroyWindow(frmProcess_);
    frmProcess_ = nullptr;
    EnableWindow(btnRun_, TRUE);
    if (task_ == Task::CheckPassword) {
        checkFinished();
    } else {
        restoreFinished();
    }
}

void Form::checkFinished() {
    // A Cancel pressed as the check ended still counts: no folder is made.
    if (check_ == Check::Opened && progress_.cancelRequested()) check_ = Check::Cancelled;
    if (check_ == Check::Opened) {
        // Moves the password on to the restore without forgetting the remembered key, which the
        // restore can then use again. The other outcomes drop both below.
        startRestore(std::move(job_.password));
        return;
    }
    dropPassword(job_.password);
    switch (check_) {
        case Check::WrongPassword:
            message(widen(locked::messages::PasswordError), MB_ICONERROR);
            break;
        case Check::Cancelled:
            message(widen(messages::Cancelled), MB_ICONINFORMATION);
            break;
        case Check::Failed:
            message(widen(messages::restoreFailed(checkFailure_) + "\n" + messages::NothingRestored), MB_ICONERROR);
            break;
        // Already handled above; the case only completes the switch.
        case Check::Opened:
            break;
    }
}

void Form::restoreFinished() {
    // The worker has ended and no longer needs the password, so it is wiped before a message box
    // can keep the program waiting.
    job_.password.wipe();
    switch (result_.outcome) {
        case RestoreResult::Outcome::Restored:
            exitCode_ = 0;
            message(widen(messages::restored(printable(utf8Of(result_.output), Backslash::Keep)) +
                          (result_.notes.empty() ? std::string() : "\n\n" + messages::notesText(result_.notes))),
                    MB_ICONINFORMATION);
            break;
        case RestoreResult::Outcome::Cancelled:
            message(widen(messages::Cancelled), MB_ICONINFORMATION);
            break;
        case RestoreResult::Outcome::Failed:
            message(widen(messages::restoreFailed(result_.reason) + "\n" + messages::NothingRestored), MB_ICONERROR);
            break;
    }
}

LRESULT CALLBACK Form::progressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The Form pointer given to CreateWindowExW is kept with the window, so that this static
        // procedure can find its object in later messages.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COMMAND && LOWORD(wParam) == IdCancel && form) {
        // Only leaves a request in the shared progress state. The window stays up until the worker
        // has reacted and ended, which the timer then notices.
        form->progress_.requestCancel();
        return 0;
    }
    if (message == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK Form::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE has stored the pointer;
    // they get the default handling.
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_CREATE:
            form->FormCreate(window);
            return 0;
        case DM_GETDEFID:
            // IsDialogMessageW asks this when Enter is pressed. A plain window has no default
            // button of its own to name, so the answer has to come from here.
            return MAKELRESULT(IdRun, DC_HASDEFID);
        case WM_COMMAND:
            if (LOWORD(wParam) == IdBrowse) form->btnBrowseClick();
            // IDOK is accepted beside the button's own id, as the dialog keyboard handling can
            // send it for Enter. Other ids, such as the edit fields' change notices, fall through
            // unused.
            if (LOWORD(wParam) == IdRun || LOWORD(wParam) == IDOK) form->btnRunClick();
            return 0;
        case WM_TIMER:
            form->Timer1Timer();
            return 0;
        case WM_CLOSE:
            if (form->worker_) {
                // Closing during a restore cancels it; nothing is left behind.
                form->progress_.requestCancel();
                // The thread still works on this Form's fields, so the window may not go away
                // before it has ended. The timer cannot run during this wait, hence the handle is
                // closed here.
                WaitForSingleObject(form->worker_, INFINITE);
                CloseHandle(form->worker_);
                form->worker_ = nullptr;
            }
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            KillTimer(window, Timer1);
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

int Form::run(HINSTANCE instance) {
    instance_ = instance;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // The folder picker's new dialog style needs COM set up as a single-threaded apartment on the
    // thread that shows it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);

    WNDCLASSW formClass{};
    formClass.lpfnWndProc = windowProc;
    formClass.hInstance = instance;
    formClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    formClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    formClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    formClass.lpszClassName = L"TfrmSelfUnlock";
    RegisterClassW(&formClass);
    // Copies the form's class and changes only the procedure, icon and name, so both windows share
    // cursor and background. Both classes must be registered before a window of their kind is
    // created.
    WNDCLASSW progressClass = formClass;
    progressClass.lpfnWndProc = progressProc;
    progressClass.hIcon = nullptr;
    progressClass.lpszClassName = L"KelvoraProgress";
    RegisterClassW(&progressClass);

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, ClientWidth, ClientHeight};
    // Grows the wanted client size by caption and borders. Left and top become negative, so the
    // outer size is the difference of the edges, not right and bottom alone.
    AdjustWindowRect(&frame, style, FALSE);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND window = CreateWindowExW(0, L"TfrmSelfUnlock", L"Self Unlock", style, left, top, width, height, nullptr,
                                  nullptr, instance, this);
    if (!window) return NoWindow;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    MSG msg;
    // Ends on 0, the quit message posted by WM_DESTROY, and also on -1, which GetMessageW returns
    // for an error.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab moves between the controls and Enter presses "Unlock".
        if (IsDialogMessageW(window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The controls use this font without owning it, so it is deleted only after the loop, when the
    // window is gone.
    DeleteObject(font_);
    // Covers a window closed during a run, where neither checkFinished nor restoreFinished got to
    // clear the job.
    job_.password.wipe();
    return exitCode_;
}

}  // namespace

int runSelfUnlockWindow(const fs::path& program, const std::optional<CarriedFile>& carried,
                        const std::optional<fs::path>& folder, ProgressState& progress) {
    // A folder given by the caller is offered as it stands; folderOf tidies only the one derived
    // from the program's path.
    Form form(program, carried, folder ? folder->wstring() : folderOf(program), progress);
    return form.run(GetModuleHandleW(nullptr));
}

}  // namespace kelvora::selfunlock
