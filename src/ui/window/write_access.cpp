#include "ui/window/write_access.h"

#include <QLabel>
#include <QStyle>

#include "ui/form/widgets.h"
#include "ui/text/messages.h"
#include "ui/window/editor_session.h"

namespace ui {

namespace {

// The bar's text and whether it is a refusal (else a warning); empty when nothing is to say.
std::pair<QString, bool> BarText(const EditorSession& session) {
  if (session.players() == nullptr) return {};
  const functions::WriteAccess& access = session.writeAccess();
  const QString file = ToQString(session.toModifyFilename());
  if (access.file) return {LabelWith("read_only_bar", {file, MessageText(*access.file)}), true};
  if (access.folder) {
    return {LabelWith("folder_read_only_bar", {file, MessageText(*access.folder)}), false};
  }
  return {};
}

void ShowBar(QLabel* bar, const EditorSession& session) {
  const auto [text, refusal] = BarText(session);
  bar->setText(text);
  bar->setProperty("refusal", refusal);
  // The sheet picks its colour by the property, which it reads again only when polished.
  bar->style()->unpolish(bar);
  bar->style()->polish(bar);
  bar->setVisible(!text.isEmpty());
}

}  // namespace

QString WriteRefusalText(const EditorSession& session) {
  if (session.players() == nullptr || !session.writeAccess().file) return {};
  return LabelWith("read_only_tip", {MessageText(*session.writeAccess().file)});
}

QWidget* MakeWriteAccessBar(const EditorSession& session) {
  auto* bar = new QLabel;
  bar->setObjectName(QStringLiteral("writeAccessBar"));
  bar->setWordWrap(true);
  bar->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bar->setStyleSheet(
      QStringLiteral("QLabel#writeAccessBar { background-color: #fff4ce; border: 1px solid #e0c060;"
                     " border-radius: 3px; padding: 6px; color: #3d2e00; }"
                     "QLabel#writeAccessBar[refusal=\"true\"] { background-color: #fde7e9;"
                     " border-color: #d9868e; color: #5c0a12; }"));
  ShowBar(bar, session);
  QObject::connect(&session, &EditorSession::loaded, bar,
                   [bar, &session] { ShowBar(bar, session); });
  return bar;
}

}  // namespace ui
