/*
 * The main window: it lays out the monitor lines, the destination field, the count field, the
 * layout group and the buttons, loads the name tables when it is created and starts a generation
 * run from the current settings. The constructor builds the controls, connects the handlers, sets
 * the tab order and makes the help bridge, and FormCreate then loads the tables and sets the
 * title. Further methods give the window's side of generation: they set the monitor captions, pump
 * pending events at a throttled rate, ask the overwrite dialog and switch inputs on and off. Some
 * state is shared between handlers: destination_ holds the output path as bytes, layoutIndex_
 * follows the radio group, closeRequested_ puts off closing while a run is going, and
 * refusedLeave_ with swallowReleaseFor_ lets a refused field exit eat the click that tried to
 * leave.
 */
#include "Edit.h"

#include "AboutBox.h"
#include "Application.h"
#include "Controls.h"
#include "awhhelp.h"
#include "helpviewer.h"
#include "SpinEdit.h"
#include "kakunin.h"

#include "cp932.h"
#include "datafiles.h"
#include "pathtext.h"
#include "errors.h"
#include "random.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <chrono>

namespace hg::forms {

namespace {

// The largest count accepted: the spin edit's MaxValue and the check in txtNinzuExit both use it,
// and the tooltip and the error message repeat the same number as text, so all four must change
// together.
constexpr std::int32_t kMaxCount = 59124873;

QFont Font(const char* family, int pixels, bool bold = false)
{
    QFont font(QString::fromUtf8(family));
    // Sizes are set in pixels, matching the fixed pixel geometry used for every control of the
    // window.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QPushButton* BitmapButton(QWidget* parent, const char* name, const QRect& geometry, TGlyph glyph, const QString& hint)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setIcon(GlyphIcon(glyph));
    button->setIconSize(GlyphSize(glyph));
    button->setToolTip(hint);
    // Enter and keypad Enter press a focused button, as the space bar does (outside dialogs Qt
    // leaves that to auto-default buttons only).
    button->setAutoDefault(true);
    return button;
}

// Runs a handler's work; an error that leaves it ends in the default error box.
template <typename Work>
void Guarded(TApplication& application, Work&& work)
{
    // Both catch clauses end in the error box, so no exception leaves the slot; anything that is
    // not a std::exception is reported only as "Unknown error".
    try {
        work();
    } catch (const std::exception& e) {
        application.ShowException(e);
    } catch (...) {
        application.ShowException("Unknown error");
    }
}

} // namespace

TfrmEdit::TfrmEdit(TApplication& application, TfrmAboutBox& aboutBox, TfrmKakunin& kakunin, names::TRandom& random,
                   QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      application_(application), aboutBox_(aboutBox), kakunin_(kakunin), random_(random)
{
    // Controls come first because ConnectHandlers and SetTabOrder work on the pointers that
    // CreateControls sets.
    setObjectName(QStringLiteral("frmEdit"));
    CreateControls();
    ConnectHandlers();
    SetTabOrder();
    // The help bridge takes the application's help requests once the window is built.
    helpViewer_ = help::CreateHtmlHelpViewer();
    HTMLHelp1 = new help::THTMLHelp(application_, *helpViewer_);
    HTMLHelp1->Loaded(false);
    FormCreate();
    // Centred on the screen when first shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmEdit::~TfrmEdit()
{
    delete HTMLHelp1; // before the viewer it uses
}

void TfrmEdit::CreateControls()
{
    // A fixed 361 by 303 pixels: every geometry below is an absolute position inside this size, so
    // a different size means changing each setGeometry call.
    setFixedSize(361, 303);
    setWindowIcon(ApplicationIcon());
    setFont(Font("ＭＳ ゴシック", 15));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0)); // the system menu colour
    setPalette(pal);

    // The monitor shape and all three monitor lines share this one tooltip.
    const QString monitorHint = QStringLiteral("出力データに関する情報を表示します");
    sapMoniter = new TShape(this);
    sapMoniter->setObjectName(QStringLiteral("sapMoniter"));
    sapMoniter->setGeometry(0, 0, 361, 60);
    sapMoniter->setToolTip(monitorHint);

    bevBase = new QFrame(this);
    bevBase->setObjectName(QStringLiteral("bevBase"));
    bevBase->setGeometry(0, 64, 361, 193);
    bevBase->setFrameStyle(QFrame::Box | QFrame::Sunken);

    Label1 = new QLabel(QStringLiteral("出力先"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 72, 49, 25);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label2 = new QLabel(QStringLiteral("人数"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 101, 49, 25);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    btnKorokoro = BitmapButton(this, "btnKorokoro", {104, 264, 105, 33}, TGlyph::Korokoro, QStringLiteral("ころこ～ろ"));
    btnKorokoro->setText(QStringLiteral("ころころ"));

    auto monitorLine = [&](const char* name, const QRect& geometry, const QFont& font) {
        auto* text = new TStaticText(this);
        text->setObjectName(QString::fromLatin1(name));
        text->setGeometry(geometry);
        text->setFont(font);
        text->setToolTip(monitorHint);
        return text;
    };
    stxKanji = monitorLine("stxKanji", {16, 8, 217, 25}, Font("ＭＳ Ｐゴシック", 21, true));
    stxHiragana = monitorLine("stxHiragana", {16, 32, 217, 25}, Font("ＭＳ Ｐゴシック", 21, true));
    stxZanken = monitorLine("stxZanken", {232, 8, 121, 25}, Font("ＭＳ Ｐゴシック", 15));
    stxZanken->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stxZanken->SetCaption(HG_SJIS("残り 0名"));

    btnOutput = BitmapButton(this, "btnOutput", {328, 72, 27, 25}, TGlyph::Output, QStringLiteral("出力先選択のダイアログを表示します"));
    btnCancel = BitmapButton(this, "btnCancel", {208, 264, 33, 33}, TGlyph::Cancel, QStringLiteral("強制停止"));
    CreateRadioGroup();

    edtOutput = new TEdit(this);
    edtOutput->setObjectName(QStringLiteral("edtOutput"));
    edtOutput->setGeometry(64, 72, 257, 25);
    edtOutput->setFont(Font("ＭＳ ゴシック", 13));
    edtOutput->setToolTip(QStringLiteral("出力先をフルパスで入力してください"));
    // The field starts out showing the no-output marker, and the layout group, disabled in
    // CreateRadioGroup, stays disabled until a real destination is given.
    SetDestination(names::NoOutputMarker());

    btnHelp = BitmapButton(this, "btnHelp", {296, 264, 33, 33}, TGlyph::Help, QStringLiteral("ヘルプ"));
    btnAbout = BitmapButton(this, "btnAbout", {328, 264, 33, 33}, TGlyph::About, QStringLiteral("バージョン情報"));

    txtNinzu = new TSpinEdit(this);
    txtNinzu->setObjectName(QStringLiteral("txtNinzu"));
    txtNinzu->setGeometry(64, 99, 257, 30);
    txtNinzu->setFont(Font("ＭＳ ゴシック", 19));
    txtNinzu->setToolTip(QStringLiteral("出力する人数を1～59124873の範囲で入力してください"));
    // Steps run from 1 to kMaxCount; eight characters is the number of digits in kMaxCount.
    txtNinzu->MinValue = 1;
    txtNinzu->MaxValue = kMaxCount;
    txtNinzu->Increment = 1;
    txtNinzu->SetMaxLength(8);
    txtNinzu->SetText(QStringLiteral("1"));

    // The stacking order of the layout: later controls lie above earlier ones.
    for (QWidget* w : std::initializer_list<QWidget*>{sapMoniter, bevBase, Label1, Label2, btnKorokoro, stxKanji,
                                                      stxHiragana, stxZanken, btnOutput, btnCancel, radKeisiki,
                                                      edtOutput, btnHelp, btnAbout, txtNinzu})
        w->raise();
}

void TfrmEdit::CreateRadioGroup()
{
    radKeisiki = new QGroupBox(QStringLiteral("出力形式"), this);
    radKeisiki->setObjectName(QStringLiteral("radKeisiki"));
    radKeisiki->setGeometry(64, 144, 257, 105);
    radKeisiki->setToolTip(QStringLiteral("ファイルに出力する時の形式を指定してください"));
    layoutButtons_ = new QButtonGroup(this);
    const QString items[] = {QStringLiteral("漢字+ひらがな（カンマ区切り）"), QStringLiteral("漢字+ひらがな（タブ区切り）"),
                             QStringLiteral("漢字のみ"), QStringLiteral("ひらがなのみ")};
    // One column: the items share the group's height below its caption.
    const int top = 18, itemHeight = (105 - top - 4) / 4;
    // With top 18 and a group 105 pixels high, itemHeight is (105 - 18 - 4) / 4 = 20, so the four
    // items sit at y 18, 38, 58 and 78; each button's id is its index in items.
    for (int i = 0; i < 4; ++i) {
        auto* item = new QRadioButton(items[i], radKeisiki);
        item->setObjectName(QStringLiteral("radKeisiki%1").arg(i));
        item->setGeometry(8, top + i * itemHeight, 257 - 16, itemHeight);
        layoutButtons_->addButton(item, i);
    }
    // The selected item, kept as it changes: the run reads it for every name.
    connect(layoutButtons_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Only the newly checked button updates layoutIndex_; the toggle-off of the button that
        // was checked before is ignored.
        if (checked)
            layoutIndex_ = id;
    });
    // Checking item 0 fires idToggled, so layoutIndex_ gets 0 through the handler above, which has
    // to be connected before this line.
    layoutButtons_->button(0)->setChecked(true);
    radKeisiki->setEnabled(false);
}

void TfrmEdit::ConnectHandlers()
{
    // The generate and stop buttons are not wrapped in Guarded: btnKorokoroClick guards the run
    // itself, and btnCancelClick only asks the run to stop.
    connect(btnKorokoro, &QPushButton::clicked, this, [this] { btnKorokoroClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnOutput, &QPushButton::clicked, this, [this] { Guarded(application_, [this] { btnOutputClick(); }); });
    connect(btnAbout, &QPushButton::clicked, this, [this] { Guarded(application_, [this] { btnAboutClick(); }); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { Guarded(application_, [this] { btnHelpClick(); }); });
    // Every change of the text, typed or set by code, rewrites destination_ from the field's text
    // as path bytes; SetDestination then overwrites it with the exact bytes it was given.
    connect(edtOutput, &QLineEdit::textChanged, this, [this](const QString& text) { destination_ = ToPathBytes(text); });
    // The filter catches typed keys and committed input-method text on the field for
    // edtOutputKeyPress.
    edtOutput->installEventFilter(this);
    // Each key for the count field goes through txtNinzuKeyPress, which sets it to 0 to drop it.
    txtNinzu->OnKeyPress = [this](char32_t& key) { txtNinzuKeyPress(key); };

    // Esc presses the stop button, wherever the focus is in this window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, btnCancel, [this] {
        // While the stop button is disabled, Esc does nothing.
        if (btnCancel->isEnabled())
            btnCancel->click();
    });

    // The exit checks run when the focus moves to another control of this window.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Ignored: focus coming from or going to no widget, focus moving into another window, and
        // changes made while an exit check runs (txtNinzuExit puts the focus back on the count
        // field, which would otherwise start the check again).
        if (!old || !now || now->window() != this || inExitCheck_)
            return;
        if (old == txtNinzu || old == edtOutput)
            LeaveField(old);
    });
    // The application-wide filter lets eventFilter see mouse presses on any widget, which the
    // swallowing of the click after a refused exit needs.
    qApp->installEventFilter(this);
}

void TfrmEdit::SetTabOrder()
{
    // Tab runs from the generate button through stop, help, About, the destination field, its
    // browse button and the count field, then through the four layout items in order.
    setTabOrder(btnKorokoro, btnCancel);
    setTabOrder(btnCancel, btnHelp);
    setTabOrder(btnHelp, btnAbout);
    setTabOrder(btnAbout, edtOutput);
    setTabOrder(edtOutput, btnOutput);
    setTabOrder(btnOutput, txtNinzu);
    setTabOrder(txtNinzu, layoutButtons_->button(0));
    for (int i = 0; i < 3; ++i)
        setTabOrder(layoutButtons_->button(i), layoutButtons_->button(i + 1));
    btnKorokoro->setFocus(Qt::OtherFocusReason);
}

// ---- creation and closing ----------------------------------------------------------------

void TfrmEdit::FormCreate()
{
    // Any failure while loading the tables disables the generate and stop buttons and puts the
    // missing-data message in the two monitor lines; the window is still built and shown.
    try {
        LoadNameTables();
    } catch (...) {
        btnKorokoro->setEnabled(false);
        btnCancel->setEnabled(false);
        stxKanji->SetCaption(HG_SJIS("データファイルが"));
        stxHiragana->SetCaption(HG_SJIS("見つかりません"));
    }
    FAppName = HG_SJIS("ころころ帳");
    FOutputBaseName = HG_SJIS("ころりん");
    // The default output name is the base name turned from code page 932 into path bytes;
    // btnOutputClick offers its file-name part when no destination is set.
    FDefaultOutputPath = base::pathtext::FromCp932(FOutputBaseName);
    // The title set here is the caption of every plain message box and error box the application
    // shows.
    application_.SetTitle(FAppName);
    setWindowTitle(FromCp932(FAppName));
}

void TfrmEdit::LoadNameTables()
{
    // The tables are looked for from the executable's directory, which SetExeDirForTesting can
    // point elsewhere; the paths found are kept for ToolPlace.
    tablePaths_ = names::FindNameTables(names::TDataEnvironment::OfProcess(application_.ExeDir()));
    names::LoadNameTables(tblSei, tblMei, tablePaths_.sei, tablePaths_.mei, random_);
}

void TfrmEdit::AdvanceNameTables() { names::AdvanceNameTables(tblSei, tblMei); }

void TfrmEdit::CloseNameTables() { names::CloseNameTables(tblSei, tblMei); }

void TfrmEdit::FormCloseQuery(bool& canClose)
{
    // Closing the tables here is what makes a running run end, as closeEvent describes.
    CloseNameTables();
    (void)canClose; // closing is never refused
}

void TfrmEdit::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    // On a repeated close after a deferred one the tables are already closed, so FormCloseQuery is
    // not called a second time.
    if (!closeRequested_)
        FormCloseQuery(canClose);
    if (run_.Running()) {
        // The run ends through its failure path at its next read of the closed tables; the
        // window closes once its error has been shown.
        closeRequested_ = true;
        event->ignore();
        return;
    }
    event->accept();
    emit Closed(); // the main window takes the other windows with it
}

// ---- the run -----------------------------------------------------------------------------

void TfrmEdit::btnKorokoroClick()
{
    if (run_.Running())
        return; // a click delivered by the run's own pump starts no second run
    // The settings are read at the moment of the click; an error from reading them or from the run
    // ends in the error box.
    Guarded(application_, [this] { run_.Execute(ReadRunSettings()); });
    // Once Execute has returned, the monitor captions are flushed so that their last values are
    // shown.
    SettleMonitor();
    // A close refused while the run was going is tried again from the event loop, after this
    // handler has returned.
    if (closeRequested_)
        QTimer::singleShot(0, this, [this] { close(); });
}

void TfrmEdit::btnCancelClick()
{
    // The generate button is enabled again at once, without waiting for the run to stop.
    run_.RequestStop();
    btnKorokoro->setEnabled(true);
}

names::TRunSettings TfrmEdit::ReadRunSettings() const
{
    // The count is handed on as the field's text in code page 932, together with the destination
    // bytes, the layout index and the tool's own files.
    return {ToCp932(txtNinzu->Text()), destination_, layoutIndex_, ToolPlace()};
}

void TfrmEdit::SettleMonitor()
{
    stxKanji->FlushCaption();
    stxHiragana->FlushCaption();
    stxZanken->FlushCaption();
}

void TfrmEdit::ShowKanjiLine(std::string_view line) { stxKanji->SetCaption(line); }
void TfrmEdit::ShowReadingLine(std::string_view line) { stxHiragana->SetCaption(line); }

void TfrmEdit::ShowRemaining(std::int32_t count, std::string_view text)
{
    // Tag keeps the number beside the caption text, which comes already formatted.
    stxZanken->Tag = count;
    stxZanken->SetCaption(text);
}

void TfrmEdit::SetDestination(const std::string& text)
{
    edtOutput->setText(FromPathBytes(text));
    destination_ = text; // the bytes themselves, also where the field cannot show them
}

int TfrmEdit::LayoutIndex() const { return layoutIndex_; }
// index must be one of the button ids 0 to 3.
void TfrmEdit::SetLayoutIndex(int index) { layoutButtons_->button(index)->setChecked(true); }

void TfrmEdit::DisableInputs()
{
    for (QWidget* input : {static_cast<QWidget*>(edtOutput), static_cast<QWidget*>(txtNinzu),
                           static_cast<QWidget*>(btnKorokoro), static_cast<QWidget*>(btnOutput),
                           static_cast<QWidget*>(radKeisiki)})
        input->setEnabled(false);
}

void TfrmEdit::EnableInputs(bool layoutGroup)
{
    for (QWidget* input : {static_cast<QWidget*>(edtOutput), static_cast<QWidget*>(txtNinzu),
                           static_cast<QWidget*>(btnKorokoro), static_cast<QWidget*>(btnOutput)})
        input->setEnabled(true);
    // The layout group is enabled only on request, since it belongs enabled only while a
    // destination is set.
    if (layoutGroup)
        radKeisiki->setEnabled(true);
}

void TfrmEdit::FocusGenerateButton() { btnKorokoro->setFocus(Qt::OtherFocusReason); }

void TfrmEdit::ProcessMessages()
{
    // A pass of the event loop costs about two microseconds here, more than all the rest of a
    // name; nothing the user does is seen sooner than a millisecond apart, so the pending
    // messages are taken at most once a millisecond (the clock itself is read every few names).
    // Stop clicks, painting and the other buttons are served as before, at most that much later.
    if (++namesSinceClock_ < kNamesPerClockRead)
        return;
    // The counter restarts after each clock read, so the clock is read once every
    // kNamesPerClockRead calls, and events are pumped only if kPumpInterval has passed since the
    // last pump.
    namesSinceClock_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < kPumpInterval)
        return;
    lastPump_ = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TfrmEdit::ProcessMessagesNow()
{
    // Pumps at once and restarts the interval, so the next throttled pump comes no sooner than
    // kPumpInterval after this one.
    lastPump_ = std::chrono::steady_clock::now();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The dialog's modal results, mapped here and nowhere else.
names::TOverwriteAnswer TfrmEdit::AskOverwrite()
{
    // Any modal result other than the two mapped ones counts as Cancel.
    switch (kakunin_.ShowModal()) {
    case TfrmKakunin::mrUwagaki:
        return names::TOverwriteAnswer::Overwrite;
    case TfrmKakunin::mrTuiki:
        return names::TOverwriteAnswer::Append;
    default:
        return names::TOverwriteAnswer::Cancel;
    }
}

void TfrmEdit::ShowMessage(const std::string& text) { application_.ShowMessage(text); }

names::TToolPlace TfrmEdit::ToolPlace() const
{
    // The list gathers the files named as the tool's own: table files in the executable's
    // directory, the tables actually loaded, the executable, its .chm file and the current help
    // file when one is set.
    names::TToolPlace place{application_.ExeDir(), names::TableFilesIn(application_.ExeDir())};
    place.ownFiles.insert(place.ownFiles.end(), {tablePaths_.sei, tablePaths_.mei}); // wherever they were found
    const std::string exe = application_.ExeName();
    place.ownFiles.push_back(exe);
    place.ownFiles.push_back(help::ChangeFileExt(exe, ".chm"));
    if (!application_.CurrentHelpFile().empty())
        place.ownFiles.push_back(application_.CurrentHelpFile());
    return place;
}

// ---- About and help ----------------------------------------------------------------------

void TfrmEdit::btnAboutClick() { aboutBox_.Show(); }

// Command 11 with data 0 goes through the application's help event; the result is ignored.
void TfrmEdit::btnHelpClick() { (void)application_.HelpCommand(11, 0); }

// ---- run settings input -------------------------------------------------------------------

void TfrmEdit::txtNinzuKeyPress(char32_t& key)
{
    // Digits and backspace (8) pass; any other key becomes 0, so typing "1a2" leaves "12".
    if (!((key >= U'0' && key <= U'9') || key == 8))
        key = 0;
}

void TfrmEdit::txtNinzuExit(bool& accepted)
{
    // Text that does not parse becomes 99999999, above kMaxCount, so "" or "12a" are refused just
    // like "0" or "59124874"; "1" and "59124873" are accepted.
    const std::int32_t value = names::TryStrToInt(ToCp932(txtNinzu->Text())).value_or(99999999);
    accepted = value >= 1 && value <= kMaxCount;
    if (!accepted) {
        ShowMessage(HG_SJIS("人数は 1 ～ 59124873 の範囲で入力して下さい"));
        // inExitCheck_ is still set here, so the focus change this causes starts no second check.
        txtNinzu->setFocus(Qt::OtherFocusReason);
    }
}

void TfrmEdit::edtOutputKeyPress(char32_t)
{
    // Only the first character typed over the marker clears it; after that destination_ holds the
    // typed text and later keys change nothing here.
    if (destination_ == names::NoOutputMarker()) {
        edtOutput->clear();
        radKeisiki->setEnabled(true);
    }
}

void TfrmEdit::edtOutputExit()
{
    // An empty field and the marker both end as the marker with the layout group disabled; any
    // other text enables the group.
    if (destination_.empty() || destination_ == names::NoOutputMarker()) {
        SetDestination(names::NoOutputMarker());
        radKeisiki->setEnabled(false);
    } else {
        radKeisiki->setEnabled(true);
    }
}

QString TfrmEdit::SaveDialogTitle() { return QStringLiteral("出力先指定"); }
QString TfrmEdit::SaveDialogFilter()
{
    return QStringLiteral("Text File (*.txt);;Csv File (*.csv);;All (*.*)");
}

void TfrmEdit::btnOutputClick()
{
    QString suggested;
    // The current destination is offered, or, with none set, the file-name part of the default
    // output path.
    if (destination_ != names::NoOutputMarker())
        suggested = FromPathBytes(destination_);
    else
        suggested = FromPathBytes(base::pathtext::SplitPath(FDefaultOutputPath).fileName);

    // filterIndex counts from 1, as saveFilterIndex_ keeps it; value(filterIndex - 1) gives an
    // empty filter name when the index is out of range.
    int filterIndex = saveFilterIndex_;
    QString chosen;
    // A set saveDialog_ stands in for the file dialog: it gets the suggestion, may change
    // filterIndex, and an empty result means cancel.
    if (saveDialog_) {
        chosen = saveDialog_(suggested, filterIndex);
    } else {
        QFileDialog dialog(this, SaveDialogTitle());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The dialog asks nothing itself when an existing file is chosen.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setNameFilters(SaveDialogFilter().split(QStringLiteral(";;")));
        dialog.selectNameFilter(dialog.nameFilters().value(filterIndex - 1));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.setSizeGripEnabled(true);
        dialog.selectFile(suggested);
        // The dialog opens again after each refused choice, so the user can pick another name or
        // cancel.
        while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            const QString path = dialog.selectedFiles().constFirst();
            const QFileInfo info(path);
            if (!info.absoluteDir().exists()) {
                QMessageBox::warning(&dialog, SaveDialogTitle(),
                                     QStringLiteral("%1\nフォルダーが存在しません。").arg(info.absolutePath()));
                continue;
            }
            if (info.exists() && !info.isWritable()) {
                QMessageBox::warning(&dialog, SaveDialogTitle(),
                                     QStringLiteral("%1\nこのファイルは読み取り専用です。別の名前を指定してください。").arg(path));
                continue;
            }
            chosen = path;
            // The chosen filter's position is made 1-based: the Csv filter at index 1 gives 2; a
            // filter not in the list gives -1 + 1 = 0, which is stored as 1 below.
            filterIndex = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
            break;
        }
    }
    if (chosen.isEmpty())
        return; // cancelled: nothing changes
    saveFilterIndex_ = filterIndex > 0 ? filterIndex : 1;
    SetDestination(ToPathBytes(chosen));
    // Choosing a file enables the layout group, as typing a destination does.
    radKeisiki->setEnabled(true);
}

// ---- focus moves ----------------------------------------------------------------------------

bool TfrmEdit::LeaveField(QWidget* field)
{
    // inExitCheck_ stays set while the checks run, so focus moves they cause are ignored by the
    // focusChanged handler.
    inExitCheck_ = true;
    bool accepted = true;
    if (field == txtNinzu) {
        Guarded(application_, [&] { txtNinzuExit(accepted); });
        // ExitStep runs whether or not the value was accepted.
        txtNinzu->ExitStep();
    } else if (field == edtOutput) {
        Guarded(application_, [this] { edtOutputExit(); });
    }
    inExitCheck_ = false;
    if (!accepted) {
        // The click that tried to leave the field is not carried out.
        swallowReleaseFor_ = nullptr;
        refusedLeave_ = true;
        QTimer::singleShot(0, this, [this] { refusedLeave_ = false; });
    }
    return accepted;
}

bool TfrmEdit::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == edtOutput) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Delete, Esc and keys without text such as the arrows do not count as typing over the
            // marker; only the first character of the key's text is passed on.
            if (!key->text().isEmpty() && key->key() != Qt::Key_Delete && key->key() != Qt::Key_Escape)
                edtOutputKeyPress(key->text().toUcs4().value(0));
        }
        break;
    case QEvent::InputMethod:
        // Characters committed by an input method (kana-kanji conversion) are typed characters too.
        if (watched == edtOutput) {
            const QString committed = static_cast<QInputMethodEvent*>(event)->commitString();
            if (!committed.isEmpty())
                edtOutputKeyPress(committed.toUcs4().value(0));
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The first press after a refusal is eaten and its widget remembered, so the matching
        // release is eaten too and the widget gets no click.
        if (refusedLeave_ && watched->isWidgetType()) {
            refusedLeave_ = false;
            swallowReleaseFor_ = static_cast<QWidget*>(watched);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == swallowReleaseFor_) {
            swallowReleaseFor_ = nullptr;
            return true;
        }
        break;
    default:
        break;
    }
    // Events not eaten above go on to their widget as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace hg::forms
