#include "ui/window/editor_controller.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QSettings>
#include <QStatusBar>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "csv/csv.h"
#include "format/player_fields.h"
#include "sheets/messages.h"
#include "sheets/workbook_export.h"
#include "sys/error.h"
#include "sys/file_browser.h"
#include "sys/paths.h"
#include "ui/dialogs/bulk_edit_dialog.h"
#include "ui/dialogs/csv_dialogs.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/history_dialog.h"
#include "ui/dialogs/paste_dialog.h"
#include "ui/form/details_form.h"
#include "ui/form/widgets.h"
#include "ui/text/counts.h"
#include "ui/text/messages.h"
#include "ui/text/step_names.h"
#include "ui/window/changes_panel.h"
#include "ui/window/csv_transfer.h"
#include "ui/window/editor_commands.h"
#include "ui/window/editor_session.h"
#include "ui/window/editor_tab.h"
#include "ui/window/file_location.h"
#include "ui/window/health_check_runner.h"
#include "ui/window/long_work.h"
#include "ui/window/patch_commands.h"
#include "ui/window/unsaved_edits.h"

namespace ui {

namespace {

// The changes panel's height when first shown, in pixels.
constexpr int kChangesPanelHeight = 210;

void ShowRefusal(QWidget* window, const char* key, const functions::Error& error) {
  CurrentDialogs().ShowError(window, LabelText(key).arg(ShownMessage(error)));
}

}  // namespace

EditorController::EditorController(QMainWindow* window, EditorSession& session)
    : QObject(window),
      window_(window),
      session_(session),
      patches_(new PatchCommands(window, session, [this] { return SettleUnsavedEdits(); })) {
  setObjectName(QStringLiteral("editorController"));
  // Nothing of a newly opened file was saved yet, unless its working copy holds changes.
  connect(&session_, &EditorSession::fileChosen, this, [this] {
    savedFile_.clear();
    UpdateSaveCommands();
  });
  // The changes are known when the file is in, or once it was compared in the background.
  const auto keptChanges = [this] {
    if (savedFile_.empty() && session_.players() && session_.players()->ChangedCount() > 0) {
      Saved(session_.toModifyFilename());
    }
  };
  connect(&session_, &EditorSession::changesFound, this, keptChanges);
  connect(&session_, &EditorSession::loaded, this, keptChanges);
  connect(&session_, &EditorSession::recordsWritten, this,
          [this] { Saved(session_.toModifyFilename()); });
  connect(&session_, &EditorSession::loaded, this, &EditorController::UpdateSaveCommands);
  connect(&session_, &EditorSession::loadFailed, this, &EditorController::UpdateSaveCommands);
  connect(&session_.work(), &LongWork::busyChanged, this, &EditorController::UpdateSaveCommands);
  health_ = new HealthCheckRunner(
      window, session, [this](std::size_t position) { return tab_ && tab_->OpenPlayer(position); });
}

void EditorController::SetEditorTab(EditorTab* tab) {
  tab_ = tab;
  if (tab_ == nullptr) return;
  connect(tab_, &EditorTab::formShown, this, [this] {
    if (PlayerDetailsForm* form = ShownForm()) {
      connect(form, &PlayerDetailsForm::unsavedChanged, this, &EditorController::UpdateSaveCommands,
              Qt::UniqueConnection);
    }
    UpdateSaveCommands();
  });
  if (PlayerDetailsForm* form = ShownForm()) {
    connect(form, &PlayerDetailsForm::unsavedChanged, this, &EditorController::UpdateSaveCommands,
            Qt::UniqueConnection);
  }
}

void EditorController::Saved(const std::string& file) {
  savedFile_ = file;
  UpdateSaveCommands();
}

void EditorController::UpdateSaveCommands() {
  if (!commands_) return;
  QString why;
  PlayerDetailsForm* form = ShownForm();
  if (form == nullptr) {
    why = LabelText("save_no_player_tip");
  } else if (const auto refusal = form->SaveRefusal()) {
    why = *refusal;
  } else if (!form->HasUnsavedEdits()) {
    why = LabelText("save_nothing_tip");
  }
  commands_->save->setEnabled(why.isEmpty());
  commands_->save->setToolTip(why.isEmpty() ? commands_->save->text() : why);
  const bool saved = !savedFile_.empty() && session_.players() != nullptr;
  commands_->showSavedFile->setEnabled(saved);
  commands_->showSavedFile->setToolTip(saved ? ToQString(savedFile_)
                                             : LabelText("show_saved_nothing_tip"));
}

void EditorController::SaveShownForm() {
  if (PlayerDetailsForm* form = ShownForm()) form->Save();
}

void EditorController::Connect(EditorCommands& commands) {
  commands_ = &commands;
  const auto on = [this](QAction* action, void (EditorController::*run)()) {
    connect(action, &QAction::triggered, this, run);
  };
  on(commands.open, &EditorController::OpenFile);
  on(commands.exportCsv, &EditorController::ExportCsv);
  on(commands.exportXlsx, &EditorController::ExportXlsx);
  on(commands.exportListedCsv, &EditorController::ExportListedCsv);
  on(commands.importCsv, &EditorController::ImportCsv);
  on(commands.showSavedFile, &EditorController::ShowSavedFile);
  on(commands.save, &EditorController::SaveShownForm);
  on(commands.undo, &EditorController::Undo);
  on(commands.redo, &EditorController::Redo);
  on(commands.history, &EditorController::ShowHistory);
  on(commands.revertSelection, &EditorController::RevertSelected);
  on(commands.bulkEdit, &EditorController::OpenBulkEdit);
  on(commands.copyValues, &EditorController::CopyValues);
  on(commands.pasteValues, &EditorController::PasteValues);
  on(commands.previousPlayer, &EditorController::OpenPrevious);
  on(commands.nextPlayer, &EditorController::OpenNext);
  // The commands are made again at a language switch; the copy stays.
  commands.SetPasteSource(copied_ ? ToQString(copied_->fullName) : QString());
  on(commands.checkDatabase, &EditorController::CheckDatabase);
  on(commands.shortcuts, &EditorController::ShowShortcuts);
  on(commands.about, &EditorController::ShowAbout);
  connect(commands.quit, &QAction::triggered, window_, &QWidget::close);
  patches_->Connect(commands);
  connect(commands.changes, &QAction::triggered, this, &EditorController::ShowChanges);
  if (changes_) {
    commands.changes->setChecked(!changes_->isHidden());
    connect(changes_, &ChangesPanel::shownChanged, commands.changes, &QAction::setChecked);
    changes_->Retranslate();
  }
  UpdateSaveCommands();
}

void EditorController::ShowChanges(bool shown) {
  if (!changes_) {
    if (!shown) return;
    changes_ = new ChangesPanel(window_, session_,
                                [this](std::size_t position) { return OpenPlayer(position); });
    window_->addDockWidget(Qt::BottomDockWidgetArea, changes_);
    if (commands_) {
      connect(changes_, &ChangesPanel::shownChanged, commands_->changes, &QAction::setChecked);
    }
  }
  const bool first = shown && changes_->isHidden() && !changes_->property("sized").toBool();
  changes_->SetShown(shown);
  // The first time, low enough to leave the form most of the window's height.
  if (first) {
    changes_->setProperty("sized", true);
    window_->resizeDocks({changes_}, {kChangesPanelHeight}, Qt::Vertical);
  }
}

bool EditorController::OpenPlayer(std::size_t position) {
  return tab_ && position < session_.PlayerCount() && tab_->OpenPlayer(position);
}

PlayerDetailsForm* EditorController::ShownForm() const {
  return tab_ ? tab_->ShownForm() : nullptr;
}

bool EditorController::SettleUnsavedEdits() {
  return ui::SettleUnsavedEdits(window_, ShownForm());
}

bool EditorController::SettleUnsavedEditsOf(const std::vector<std::size_t>& positions) {
  return ui::SettleUnsavedEditsOf(window_, ShownForm(), positions);
}

void EditorController::OpenFile() {
  const OpenFileAnswer answer = CurrentDialogs().AskOpenFile(window_, DatabaseFileFilter());
  if (answer.error) {
    CurrentDialogs().ShowError(window_, ShownMessage(*answer.error));
    return;
  }
  if (!answer.path || answer.path->empty()) return;
  // Checked after the file dialog, so cancelling that dialog leaves the edits as they are. The
  // busy test comes first and spares the user a question about edits when nothing could be loaded
  // anyway.
  if (session_.work().Busy() || !SettleUnsavedEdits()) return;
  LoadChosenFile(*answer.path);
}

void EditorController::OpenRecent(const std::string& path) {
  if (session_.work().Busy() || !SettleUnsavedEdits()) return;
  LoadChosenFile(path);
}

void EditorController::ShowShortcuts() {
  CurrentDialogs().ShowInformation(window_, LabelText("shortcuts_title"),
                                   LabelText("shortcuts_text"));
}

void EditorController::ShowAbout() {
  CurrentDialogs().ShowInformation(window_, LabelText("about_title"),
                                   LabelWith("about_text", {QStringLiteral(GOLVARA_VERSION)}));
}

void EditorController::LoadChosenFile(const std::string& path) {
  if (session_.work().Busy()) return;
  // A large file is read on another thread; the window keeps repainting and answering, with
  // the work bar in its status bar, and the list follows once the file is in.
  session_.LoadInBackground(path, [this](EditorSession::LoadOutcome outcome) {
    if (outcome.error) {
      CurrentDialogs().ShowError(window_, ShownMessage(*outcome.error));
      return;
    }
    // Not a failed load: the file is in, and this only reports why its changes cannot be told.
    if (outcome.changesUnknown) {
      CurrentDialogs().ShowError(
          window_, LabelText("original_unreadable").arg(ShownMessage(*outcome.changesUnknown)));
    }
  });
}

namespace {

// The settings key that maps each CSV file Save CSV wrote to its size and time of change then.
constexpr const char* kWrittenCsvKey = "csvWritten";

// A file of 1200 bytes last changed 5000 ms after the epoch gives "1200:5000". The contents are
// not read; size and time stand for them.
QString Fingerprint(const QString& path) {
  const QFileInfo file(path);
  return QString::number(file.size()) + QLatin1Char(':') +
         QString::number(file.lastModified().toMSecsSinceEpoch());
}

// Whether `path` is a file other than the one Save CSV last wrote there (changed or made by
// someone else since); nothing there, or something that is no file, is not.
bool ChangedSinceWritten(const QString& path) {
  const QFileInfo file(path);
  if (!file.isFile()) return false;
  const QVariantMap written = QSettings().value(QString::fromLatin1(kWrittenCsvKey)).toMap();
  // A path never recorded gives an empty string, which no fingerprint equals, so an existing file
  // that Save CSV did not write counts as changed.
  return written.value(path).toString() != Fingerprint(path);
}

// The whole map is read, extended and stored again, which keeps the entries of other files. Call
// it only once the file is complete, because the fingerprint is taken from the disk at this
// moment.
void RememberWritten(const QString& path) {
  QSettings settings;
  QVariantMap written = settings.value(QString::fromLatin1(kWrittenCsvKey)).toMap();
  written.insert(path, Fingerprint(path));
  settings.setValue(QString::fromLatin1(kWrittenCsvKey), written);
}

}  // namespace

namespace {

// Where an export beside the database goes: `output`, or, when that file changed since the
// export wrote it (edited in a spreadsheet), what the user answers (`askTarget` for Save
// as…); nothing when the user cancels or the question fails.
std::optional<std::string> ExportTarget(
    QWidget* window, std::string output,
    const std::function<OpenFileAnswer(const QString& suggested)>& askTarget) {
  if (!ChangedSinceWritten(ToQString(output))) return output;
  switch (CurrentCsvDialogs().AskReplaceCsv(window, ToQString(output))) {
    case CsvReplaceAnswer::kReplace:
      return output;
    case CsvReplaceAnswer::kSaveAs: {
      const OpenFileAnswer answer = askTarget(ToQString(output));
      if (answer.error) {
        CurrentDialogs().ShowError(window, ShownMessage(*answer.error));
        return std::nullopt;
      }
      if (!answer.path || answer.path->empty()) return std::nullopt;
      return *answer.path;
    }
    case CsvReplaceAnswer::kCancel:
      break;
  }
  return std::nullopt;
}

}  // namespace

void EditorController::ExportCsv() {
  const functions::PlayerDatabase* players = session_.players();
  if (players == nullptr || session_.work().Busy()) return;
  // A CSV changed since it was written (edited in a spreadsheet) is not replaced unasked.
  const std::optional<std::string> target = ExportTarget(
      window_, session_.currentFilename() + ".csv",
      [this](const QString& path) { return CurrentCsvDialogs().AskCsvTarget(window_, path); });
  if (!target) return;
  const std::string output = *target;
  if (functions::Status error = functions::CheckCsvTarget(output, session_.currentFilename())) {
    CurrentDialogs().ShowError(window_, ShownMessage(*error));
    return;
  }
  // Written on another thread, which only reads the players.
  auto error = std::make_shared<functions::Status>();
  const std::size_t count = players->Count();
  session_.work().Run(
      LabelText("work_exporting").arg(QFileInfo(ToQString(output)).fileName()), false,
      [players, output, error](WorkProgress&) {
        *error = functions::ExportToCsv(players->Players(), output);
      },
      [this, output, error, count] {
        if (*error) {
          CurrentDialogs().ShowError(window_, ShownMessage(**error));
          return;
        }
        RememberWritten(ToQString(output));
        ShowStatus(PluralText("csv_saved", count, {CountNumber(count), ToQString(output)}));
        Saved(output);
        ShowFileLocation(window_, output);
      },
      !IsLarge(count));
}

void EditorController::ExportXlsx() {
  const functions::PlayerDatabase* players = session_.players();
  if (players == nullptr || session_.work().Busy()) return;
  const std::optional<std::string> target = ExportTarget(
      window_, session_.currentFilename() + ".xlsx",
      [this](const QString& path) { return CurrentCsvDialogs().AskWorkbookTarget(window_, path); });
  if (!target) return;
  const std::string output = *target;
  if (functions::Status error =
          golvara::sheets::CheckWorkbookTarget(output, session_.currentFilename())) {
    CurrentDialogs().ShowError(window_, ShownMessage(*error));
    return;
  }
  // The texts of the workbook's checks in the interface language, made here: the worker
  // thread only looks them up.
  auto texts = std::make_shared<std::map<std::string_view, std::string>>();
  for (const functions::MessageFormat* format : golvara::sheets::SheetsMessages()) {
    texts->emplace(format->id, ToStdString(MessageText(functions::Errorf(*format))));
  }
  for (const functions::EditableField& field : functions::EditableFields()) {
    if (const auto range = functions::RangeOfRule(field.rule)) {
      texts->emplace(range->message->id,
                     ToStdString(MessageText(functions::Errorf(*range->message))));
    }
  }
  auto error = std::make_shared<functions::Status>();
  const std::size_t count = players->Count();
  session_.work().Run(
      LabelText("work_exporting").arg(QFileInfo(ToQString(output)).fileName()), false,
      [players, output, error, texts](WorkProgress& progress) {
        const auto render = [texts](const functions::Error& message) {
          const auto found = texts->find(message.format != nullptr ? message.format->id : "");
          return found != texts->end() ? found->second : message.message;
        };
        *error = golvara::sheets::ExportWorkbook(
            *players, output, render,
            [&progress](std::uint64_t done, std::uint64_t total) { progress.Report(done, total); });
        if (*error) return;
        if (functions::Status shown =
                functions::OpenFileLocation(functions::DirectoryPart(output))) {
          functions::LogLine(functions::Format("Could not open file location: %v", {*shown}));
        }
      },
      [this, output, error, count] {
        if (*error) {
          CurrentDialogs().ShowError(window_, ShownMessage(**error));
          return;
        }
        RememberWritten(ToQString(output));
        ShowStatus(PluralText("csv_saved", count, {CountNumber(count), ToQString(output)}));
      },
      !IsLarge(count));
}

void EditorController::ExportListedCsv() {
  if (tab_) {
    ui::ExportListedCsv(window_, session_, tab_->ListedPlayers(),
                        [this](const std::string& path) { Saved(path); });
  }
}

void EditorController::ImportCsv() {
  ui::ImportCsv(window_, session_, [this] { return SettleUnsavedEdits(); });
}

void EditorController::ShowSavedFile() {
  if (savedFile_.empty()) return;
  ShowFileLocation(window_, savedFile_);
}

void EditorController::ShowStatus(const QString& message) {
  // No time limit is given, so the message stays until it is replaced or cleared, unlike with
  // ui::ShowStatus. Inside this class the bare name means this member.
  window_->statusBar()->showMessage(message);
}

void EditorController::Undo() {
  if (!session_.history().CanUndo() || session_.work().Busy()) return;
  if (!SettleUnsavedEditsOf(session_.history().ToUndo().positions)) return;
  // Saving the edits made a step of their own, which is then the one undone.
  const QString step = StepText(session_.history().ToUndo().name);
  // The step's name is kept as text because ToUndo no longer gives this step when the message is
  // shown.
  session_.UndoInBackground([this, step](functions::Status error) {
    if (error) {
      ShowRefusal(window_, "undo_failed", *error);
      return;
    }
    ShowStatus(LabelWith("undone_step", {step}));
  });
}

void EditorController::Redo() {
  if (!session_.history().CanRedo() || session_.work().Busy()) return;
  if (!SettleUnsavedEditsOf(session_.history().ToRedo().positions)) return;
  // A save in between drops the undone steps; then there is nothing left to redo.
  if (!session_.history().CanRedo()) return;
  const QString step = StepText(session_.history().ToRedo().name);
  session_.RedoInBackground([this, step](functions::Status error) {
    if (error) {
      ShowRefusal(window_, "redo_failed", *error);
      return;
    }
    ShowStatus(LabelWith("redone_step", {step}));
  });
}

void EditorController::RevertSelected() {
  const functions::PlayerDatabase* players = session_.players();
  if (players == nullptr || !tab_ || session_.work().Busy()) return;
  if (!players->ChangesKnown()) {
    CurrentDialogs().ShowError(window_, LabelText("revert_unknown"));
    return;
  }
  std::vector<std::size_t> changed = tab_->SelectedPositions();
  std::erase_if(changed, [players](std::size_t p) { return !players->IsChanged(p); });
  if (changed.empty()) {
    CurrentDialogs().ShowInformation(window_, LabelText("revert_to_original_label"),
                                     LabelText("revert_nothing"));
    return;
  }
  if (!SettleUnsavedEditsOf(changed)) return;
  const std::size_t count = changed.size();
  session_.RevertInBackground(changed, [this, count](functions::Status error) {
    if (error) return ShowRefusal(window_, "revert_failed", *error);
    ShowStatus(CountText("revert_done", count));
  });
}

void EditorController::OpenBulkEdit() {
  if (session_.players() == nullptr || !tab_ || session_.work().Busy()) return;
  // open() returns at once, so the dialog lives on the heap with the window as its parent. Its
  // callback looks up the shown form when it is called, not now: it returns true when there is no
  // form or `changes` says its player is left alone, and otherwise settles the edits first.
  auto* dialog = new BulkEditDialog(
      session_, tab_->SelectedPositions(), tab_->ShownPositions(),
      [this](const std::function<bool(std::size_t)>& changes) {
        PlayerDetailsForm* form = ShownForm();
        if (form == nullptr || !changes(form->position())) return true;
        return SettleUnsavedEdits();
      },
      window_);
  dialog->open();
}

void EditorController::ShowHistory() {
  // Made at the first use and kept; later calls only show and raise it. The keys stay empty when
  // Connect has not run.
  if (!history_) {
    QList<QAction*> keys;
    if (commands_) keys = {commands_->undo, commands_->redo};
    history_ = MakeHistoryDialog(
        window_, session_, [this] { Undo(); }, [this] { Redo(); }, keys);
  }
  history_->show();
  history_->raise();
}

void EditorController::CheckDatabase() {
  health_->Run();
}

void EditorController::RetranslateHistory() {
  health_->Retranslate();
  if (!history_) return;
  const bool visible = history_->isVisible();
  QDialog* old = history_;
  history_ = nullptr;
  old->setObjectName(QString());
  old->close();
  old->deleteLater();
  if (visible) ShowHistory();
}

}  // namespace ui
