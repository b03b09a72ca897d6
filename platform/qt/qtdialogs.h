// The tool's dialogs on Qt.
//
// Message: the contract dialog - a modal message box of the kind, white,
// with a tool-window border, titled with the application's name.
// PlainMessage: the platform's own message box, not recoloured.
// Notice: a small modal box centred on the screen ("Copied :)").
// OpenFile / SaveFile: Qt's file dialogs; a cancelled dialog gives nothing.
//
// Texts may use CR LF line ends as stored texts do; the boxes show them as
// plain line breaks.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/dialogs.h"

namespace kelvane::platform {

class QtDialogs : public Dialogs {
 public:
  // The boxes open over parent (which may be null, or go away meanwhile).
  explicit QtDialogs(QWidget* parent) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  // The boxes' title; the application's display name until set.
  void SetTitle(const QString& title) { title_ = title; }

  DialogResult Message(DialogKind kind, DialogButtons buttons, std::u16string_view text) override;
  DialogResult PlainMessage(DialogKind kind, DialogButtons buttons, std::u16string_view text) override;
  void Notice(std::u16string_view text) override;
  std::optional<std::u16string> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::u16string> SaveFile(const FileDialogRequest& request) override;

 private:
  std::optional<std::u16string> RunFileDialog(const FileDialogRequest& request, bool save);
  QString Title() const;
  QPointer<QWidget> parent_;
  QString title_;
};

// A filter of the form "Caption (*.ext)|*.ext|Other|*.a;*.b" as Qt's name
// filters, joined by ";;": "Caption (*.ext);;Other (*.a *.b)".  A caption
// that already ends with its patterns in brackets is kept as it is; one
// without gets them appended.  A trailing caption without patterns is kept
// when it names its patterns itself and dropped otherwise.
QString QtFilter(std::u16string_view filter);

// A dialog text for Qt: CR LF and lone CR become line feeds.
QString DialogText(std::u16string_view text);

}  // namespace kelvane::platform
