// The main window. It lays out the monitor and the run settings, loads the name tables when it
// is created, and hands a click on the generate button to its run (names/run.h) with the
// settings read from its controls; the run reaches the controls back through IRunView.
#pragma once

#include "datafiles.h"
#include "nametable.h"
#include "run.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace hg::names {
class TRandom;
}

namespace hg::help {
class THTMLHelp;
class IHelpViewer;
}

namespace hg::forms {

class TApplication;
class TfrmAboutBox;
class TfrmKakunin;
class TShape;
class TSpinEdit;
class TStaticText;

class TfrmEdit final : public QWidget, private names::IRunView {
    Q_OBJECT
public:
    // Everything the window uses besides its own controls: the application object, the About
    // box and the overwrite question (created before it, shown by it), and the draws of the
    // tables' start records. All of them outlive the window.
    TfrmEdit(TApplication& application, TfrmAboutBox& aboutBox, TfrmKakunin& kakunin, names::TRandom& random,
             QWidget* parent = nullptr);
    ~TfrmEdit() override;

    // Components, named as in the layout.
    TShape* sapMoniter = nullptr;
    TStaticText* stxKanji = nullptr;
    TStaticText* stxHiragana = nullptr;
    TStaticText* stxZanken = nullptr;
    QFrame* bevBase = nullptr;
    QPushButton* btnOutput = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* btnKorokoro = nullptr;
    QPushButton* btnCancel = nullptr;
    QGroupBox* radKeisiki = nullptr;
    QLineEdit* edtOutput = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnAbout = nullptr;
    TSpinEdit* txtNinzu = nullptr;
    names::TNameTable tblSei{"tblSei"};
    names::TNameTable tblMei{"tblMei"};
    help::THTMLHelp* HTMLHelp1 = nullptr;

    // Event handlers
    void FormCreate();
    void btnKorokoroClick();
    void txtNinzuExit(bool& accepted);
    void btnCancelClick();
    void btnOutputClick();
    void btnAboutClick();
    void edtOutputExit();
    void edtOutputKeyPress(char32_t key);
    void txtNinzuKeyPress(char32_t& key);
    void btnHelpClick();
    void FormCloseQuery(bool& canClose);

    // Table steps
    void LoadNameTables();
    void AdvanceNameTables();
    void CloseNameTables();

    // The run: it owns the remaining count (mirrored in stxZanken's Tag) and the stop flag.
    const names::TRun& Run() const noexcept { return run_; }
    bool Running() const noexcept { return run_.Running(); }
    int LayoutIndex() const;
    void SetLayoutIndex(int index);
    const std::string& Destination() const { return destination_; }
    void SetDestination(const std::string& text); // edtOutput's text, as the file system's bytes
    // Where the tool lives: its folder, and its files that no run may write.
    names::TToolPlace ToolPlace() const;

    // The save dialog, replaceable by tests: (suggested name, in/out selected filter index, from 1)
    // -> the chosen full path, or an empty string when cancelled.
    using TSaveDialog = std::function<QString(const QString& suggestedName, int& filterIndex)>;
    void SetSaveDialog(TSaveDialog dialog) { saveDialog_ = std::move(dialog); }
    static QString SaveDialogTitle();
    static QString SaveDialogFilter();

    // Takes the pending window messages at most once a millisecond (see the definition).
    void ProcessMessages() override;
    void ProcessMessagesNow() override;

signals:
    // The main window has closed: the application ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateRadioGroup();
    void ConnectHandlers();
    void SetTabOrder();
    bool LeaveField(QWidget* field); // runs the exit handler of the field being left
    void SettleMonitor();
    names::TRunSettings ReadRunSettings() const;

    // IRunView
    void ShowKanjiLine(std::string_view line) override;
    void ShowReadingLine(std::string_view line) override;
    void ShowRemaining(std::int32_t count, std::string_view text) override;
    void ShowDestination(const std::string& path) override { SetDestination(path); }
    void DisableInputs() override;
    void EnableInputs(bool layoutGroup) override;
    void FocusGenerateButton() override;
    names::TOverwriteAnswer AskOverwrite() override;
    void ShowMessage(const std::string& text) override;

    TApplication& application_;
    TfrmAboutBox& aboutBox_;
    TfrmKakunin& kakunin_;
    names::TRandom& random_;
    names::TRun run_{tblSei, tblMei, *this};

    std::string FDefaultOutputPath;
    std::string FOutputBaseName;
    std::string FAppName;

    std::string destination_;
    names::TNameTablePaths tablePaths_; // the tables loaded at start-up
    QButtonGroup* layoutButtons_ = nullptr;
    TSaveDialog saveDialog_;
    int saveFilterIndex_ = 1;
    bool closeRequested_ = false;
    bool inExitCheck_ = false;
    bool refusedLeave_ = false;
    QWidget* swallowReleaseFor_ = nullptr;
    std::unique_ptr<help::IHelpViewer> helpViewer_;
    static constexpr std::chrono::microseconds kPumpInterval{1000};
    static constexpr int kNamesPerClockRead = 16;
    std::chrono::steady_clock::time_point lastPump_{};
    int namesSinceClock_ = 0;
    int layoutIndex_ = 0;
};

} // namespace hg::forms
