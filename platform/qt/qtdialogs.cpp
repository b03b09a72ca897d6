#include "platform/qt/qtdialogs.h"
#include "platform/qt/qttext.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

namespace kelvane::platform {

QString QtDialogs::Title() const { return title_.isEmpty() ? QApplication::applicationDisplayName() : title_; }

namespace {



QMessageBox::Icon IconOf(DialogKind kind) {
  switch (kind) {
    case DialogKind::Warning:
      return QMessageBox::Warning;
    case DialogKind::Error:
      return QMessageBox::Critical;
    case DialogKind::Information:
      return QMessageBox::Information;
    case DialogKind::Confirmation:
      return QMessageBox::Question;
    case DialogKind::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// Runs the box modally.  Closing a Yes/No box (title-bar button, Escape)
// answers No; an OK box closed that way counts as acknowledged.
DialogResult Run(QMessageBox& box, DialogButtons buttons) {
  if (buttons == DialogButtons::Ok) {
    box.setStandardButtons(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
  } else {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
  }
  if (box.windowModality() == Qt::NonModal) box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (buttons == DialogButtons::Ok) return clicked != nullptr ? DialogResult::Ok : DialogResult::Cancel;
  return clicked != nullptr && clicked == box.button(QMessageBox::Yes) ? DialogResult::Yes : DialogResult::No;
}

// The Qt pattern list of one filter entry: "*.a;*.b" -> "*.a *.b".
QString QtPatterns(const QString& patterns) {
  return patterns.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

}  // namespace

QString DialogText(std::u16string_view text) {
  QString out = Q(text);
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

QString QtFilter(std::u16string_view filter) {
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    QString caption = parts[i].trimmed();
    if (i + 1 >= parts.size()) {
      // A caption without its patterns works only if it names them itself.
      static const QRegularExpression named(QStringLiteral("\\([^()]+\\)$"));
      if (named.match(caption).hasMatch()) out << caption;
      break;
    }
    const QString original = parts[i + 1].trimmed();
    const QString patterns = QtPatterns(original);
    if (patterns.isEmpty()) continue;
    // Qt reads the patterns from the brackets at the end of the caption, so
    // the caption ends with exactly one such group, in Qt's spelling.
    for (const QString& group : {QLatin1Char('(') + original + QLatin1Char(')'),
                                 QLatin1Char('(') + patterns + QLatin1Char(')')})
      if (caption.endsWith(group)) {
        caption.chop(group.size());
        caption = caption.trimmed();
        break;
      }
    out << (caption.isEmpty() ? patterns : caption + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return out.join(QStringLiteral(";;"));
}

DialogResult QtDialogs::Message(DialogKind kind, DialogButtons buttons, std::u16string_view text) {
  QMessageBox box(IconOf(kind), Title(), DialogText(text), QMessageBox::NoButton, parent_);
  // The tool-window border: a slim title bar with only the close button.
  // Set after the modality, since setting that makes the message box take
  // its own flags again.
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  box.setAutoFillBackground(true);
  QPalette white = box.palette();
  white.setColor(QPalette::Window, Qt::white);
  box.setPalette(white);
  return Run(box, buttons);
}

DialogResult QtDialogs::PlainMessage(DialogKind kind, DialogButtons buttons, std::u16string_view text) {
  QMessageBox box(IconOf(kind), Title(), DialogText(text), QMessageBox::NoButton, parent_);
  return Run(box, buttons);
}

void QtDialogs::Notice(std::u16string_view text) {
  QMessageBox box(QMessageBox::NoIcon, Title(), DialogText(text), QMessageBox::Ok, parent_);
  box.setWindowModality(Qt::ApplicationModal);
  // Centred on the screen rather than on the parent.  The box takes its
  // final size when it is shown, so it is placed right after that.
  QScreen* screen = parent_ ? parent_->screen() : QGuiApplication::primaryScreen();
  QMetaObject::invokeMethod(
      &box,
      [&box, screen] {
        if (screen != nullptr) box.move(screen->availableGeometry().center() - box.rect().center());
      },
      Qt::QueuedConnection);
  box.exec();
}

std::optional<std::u16string> QtDialogs::OpenFile(const FileDialogRequest& request) {
  return RunFileDialog(request, false);
}

std::optional<std::u16string> QtDialogs::SaveFile(const FileDialogRequest& request) {
  return RunFileDialog(request, true);
}

std::optional<std::u16string> QtDialogs::RunFileDialog(const FileDialogRequest& request, bool save) {
  const QString filter = QtFilter(request.filter);
  QFileDialog dialog(parent_, Q(request.title), Q(request.initialDir), filter);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.defaultExt.empty()) dialog.setDefaultSuffix(Q(request.defaultExt));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(save && request.confirmOverwrite));
  if (!filter.isEmpty()) dialog.selectNameFilter(filter.section(QStringLiteral(";;"), 0, 0));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(files.front()).toStdU16String();
}

}  // namespace kelvane::platform
