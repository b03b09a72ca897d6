#include "platform/qt/qtdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace kelvane::platform {
namespace {

QString Q(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QMessageBox::Icon IconOf(DialogKind kind) {
  switch (kind) {
    case DialogKind::Warning: return QMessageBox::Warning;
    case DialogKind::Error: return QMessageBox::Critical;
    case DialogKind::Information: return QMessageBox::Information;
    case DialogKind::Confirmation: return QMessageBox::Question;
    case DialogKind::None: break;
  }
  return QMessageBox::NoIcon;
}

DialogResult Run(QMessageBox& box, DialogButtons buttons) {
  box.setStandardButtons(buttons == DialogButtons::Ok ? QMessageBox::Ok : (QMessageBox::Yes | QMessageBox::No));
  const int answer = box.exec();
  if (buttons == DialogButtons::Ok) return DialogResult::Ok;
  return answer == QMessageBox::Yes ? DialogResult::Yes : DialogResult::No;
}

}  // namespace

QString QtFilter(std::u16string_view filter) {
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i];
    const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    if (!caption.contains(QLatin1Char('('))) caption += QStringLiteral(" (") + patterns + QLatin1Char(')');
    out << caption;
  }
  return out.join(QStringLiteral(";;"));
}

DialogResult QtDialogs::Message(DialogKind kind, DialogButtons buttons, std::u16string_view text) {
  QMessageBox box(IconOf(kind), QApplication::applicationDisplayName(), Q(text), QMessageBox::NoButton, parent_,
                  Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  box.setWindowModality(Qt::ApplicationModal);
  box.setAutoFillBackground(true);
  QPalette p = box.palette();
  p.setColor(QPalette::Window, Qt::white);
  box.setPalette(p);
  return Run(box, buttons);
}

DialogResult QtDialogs::PlainMessage(DialogKind kind, DialogButtons buttons, std::u16string_view text) {
  QMessageBox box(IconOf(kind), QApplication::applicationDisplayName(), Q(text), QMessageBox::NoButton, parent_);
  return Run(box, buttons);
}

void QtDialogs::Notice(std::u16string_view text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), Q(text), QMessageBox::Ok, nullptr);
  box.adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    box.move(screen->availableGeometry().center() - box.rect().center());
  box.exec();
}

std::optional<std::u16string> QtDialogs::OpenFile(const FileDialogRequest& r) {
  QFileDialog dialog(parent_, Q(r.title), Q(r.initialDir), QtFilter(r.filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(Q(r.defaultExt));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdU16String();
}

std::optional<std::u16string> QtDialogs::SaveFile(const FileDialogRequest& r) {
  QFileDialog dialog(parent_, Q(r.title), Q(r.initialDir), QtFilter(r.filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(Q(r.defaultExt));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !r.confirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdU16String();
}

}  // namespace kelvane::platform
