// Modal dialogs built from their templates. Positions and sizes are dialog units: a quarter of
// the dialog font's average character width across, an eighth of its height down. Where a
// control's text needs more room in this font, its column widens and the dialog with it.
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "platform/core/dialog_model.h"
#include "platform/dialog.h"
#include "platform/qt/qt_widgets.h"
#include "platform/window.h"

namespace qtb {

namespace {

int MulDiv(int value, int numerator, int denominator) {
  const long product = static_cast<long>(value) * numerator;
  const long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

// A field without automatic horizontal scrolling takes no more than it can show.
class FittingLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  bool Fits(const QString& text) const {
    const QMargins margins = textMargins();
    // The frame and the line edit's own inner margin take a few pixels on each side.
    const int room = contentsRect().width() - margins.left() - margins.right() - 8;
    return fontMetrics().horizontalAdvance(text) <= room;
  }
};

}  // namespace

TemplateDialog::TemplateDialog(pcore::Window& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog.handle) {
  setWindowTitle(QString::fromUtf8(dialog.text.c_str()));
  setWindowIcon(ProgramIcon());
  setModal(true);
  const QFontMetrics metrics(font());
  const int average =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  baseX_ = (average / 26 + 1) / 2;
  baseY_ = metrics.height();
  Build(dialog);
}

QRect TemplateDialog::ToPixels(int x, int y, int width, int height) const {
  return QRect(MulDiv(x, baseX_, 4), MulDiv(y, baseY_, 8), MulDiv(width, baseX_, 4),
               MulDiv(height, baseY_, 8));
}

int TemplateDialog::ColumnX(int x) const {
  int pixels = MulDiv(x, baseX_, 4);
  for (const Widening& w : widenings_) {
    if (w.at <= x) pixels += w.extra;
  }
  return pixels;
}

QRect TemplateDialog::Place(const DialogItemTemplate& item) const {
  const int left = ColumnX(item.X);
  return QRect(left, MulDiv(item.Y, baseY_, 8), ColumnX(item.X + item.Width) - left,
               MulDiv(item.Height, baseY_, 8));
}

int TemplateDialog::NeededWidth(const QWidget* widget) const {
  const QFontMetrics metrics = widget->fontMetrics();
  const auto textWidth = [&](QString text) {
    // Mnemonic marks and trailing blanks take no room.
    text.remove(QRegularExpression("&(?!&)"));
    while (text.endsWith(' ')) text.chop(1);
    return metrics.horizontalAdvance(text);
  };
  if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget)) {
    return widget->sizeHint().width();
  }
  if (auto* button = qobject_cast<const QPushButton*>(widget)) {
    return textWidth(button->text()) + 2 * metrics.averageCharWidth();
  }
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
    return textWidth(group->title()) + 2 * metrics.averageCharWidth();
  }
  if (qobject_cast<const QLineEdit*>(widget)) {
    // Room for a number of some digits with its sign and point, inside the frame.
    return metrics.horizontalAdvance("-0000.00") + 10;
  }
  if (auto* label = qobject_cast<const QLabel*>(widget)) {
    return label->pixmap().isNull() ? textWidth(label->text()) : 0;
  }
  return 0;
}

bool TemplateDialog::Fit(const pcore::Window& control) {
  const auto* widget = static_cast<const QWidget*>(control.backend);
  if (!widget || !control.item) return false;
  const DialogItemTemplate& item = *control.item;
  const int lack = NeededWidth(widget) - Place(item).width();
  if (lack <= 0) return false;
  // Everything from the control's right edge on moves over; what spans that edge (the frame
  // around the control, the dialog) grows with it.
  widenings_.push_back({item.X + item.Width, lack});
  return true;
}

void TemplateDialog::Arrange() {
  pcore::Window* dialog = pcore::FindWindow(dialog_);
  if (!dialog) return;
  const DialogTemplate& t = *dialog->dialogTemplate;
  for (WORD handle : dialog->controls) {
    const pcore::Window* control = pcore::FindWindow(handle);
    if (auto* widget = control ? static_cast<QWidget*>(control->backend) : nullptr) {
      widget->setGeometry(Place(*control->item));
    }
  }
  setFixedSize(ColumnX(t.Width), MulDiv(t.Height, baseY_, 8));
}

void TemplateDialog::Build(pcore::Window& dialog) {
  const WORD handle = dialog_;
  for (WORD controlHandle : dialog.controls) {
    pcore::Window& control = *pcore::FindWindow(controlHandle);
    const DialogItemTemplate& item = *control.item;
    const QString text = QString::fromUtf8(control.text.c_str());
    QWidget* widget = nullptr;
    const auto click = [handle, controlHandle] {
      pcore::Window* d = pcore::FindWindow(handle);
      pcore::Window* c = pcore::FindWindow(controlHandle);
      if (d && c && TakesInput(handle)) pcore::ClickControl(*d, *c);
    };
    if (pcore::IsClass(control, "button")) {
      switch (pcore::ButtonKind(control)) {
        case BS_GROUPBOX:
          widget = new QGroupBox(text, this);
          break;
        case BS_AUTOCHECKBOX: {
          auto* box = new QCheckBox(text, this);
          connect(box, &QCheckBox::clicked, this, click);
          widget = box;
          break;
        }
        case BS_AUTORADIOBUTTON: {
          auto* radio = new QRadioButton(text, this);
          radio->setAutoExclusive(false);  // the group rule is the core's
          connect(radio, &QRadioButton::clicked, this, click);
          widget = radio;
          break;
        }
        default: {
          auto* button = new QPushButton(text, this);
          button->setAutoDefault(true);
          button->setDefault(pcore::ButtonKind(control) == BS_DEFPUSHBUTTON);
          connect(button, &QPushButton::clicked, this, click);
          widget = button;
          break;
        }
      }
    } else if (pcore::IsClass(control, "edit")) {
      auto* edit = new FittingLineEdit(text, this);
      edit->setFrame(item.Style & WS_BORDER);
      const bool scrolls = item.Style & ES_AUTOHSCROLL;
      connect(edit, &QLineEdit::textEdited, this,
              [edit, controlHandle, scrolls](const QString& now) {
                pcore::Window* c = pcore::FindWindow(controlHandle);
                if (!c) return;
                if (!scrolls && !edit->Fits(now)) {
                  const int cursor = std::max(0, edit->cursorPosition() - 1);
                  edit->setText(QString::fromUtf8(c->text.c_str()));
                  edit->setCursorPosition(cursor);
                  return;
                }
                c->text = now.toUtf8().toStdString();
              });
      widget = edit;
    } else if (pcore::IsClass(control, "scrollbar")) {
      const Qt::Orientation orientation = (item.Style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal;
      auto* bar =
          new ProgramScrollBar(orientation, this, [handle, controlHandle](int code, int pos) {
            pcore::Window* d = pcore::FindWindow(handle);
            pcore::Window* c = pcore::FindWindow(controlHandle);
            if (d && c) pcore::ScrollControl(*d, *c, code, pos);
          });
      // A tab stop takes the focus, and the arrows, Page Up/Down, Home and End send their codes.
      bar->setFocusPolicy((item.Style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
      widget = bar;
    } else {
      const DWORD kind = item.Style & 0x0F;
      if (kind == SS_ICON) {
        auto* label = new QLabel(this);
        label->setPixmap(ProgramIcon().pixmap(ToPixels(0, 0, item.Width, item.Height).size()));
        label->setAlignment(Qt::AlignCenter);
        widget = label;
      } else if (kind == SS_BLACKFRAME) {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(1);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        frame->setPalette(palette);
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget = frame;
      } else {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment((kind == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        widget = label;
      }
    }
    widget->setObjectName(QString("control%1").arg(item.Id));
    control.backend = widget;
    ShowControl(control);
  }
  // The template's columns widen where this font needs more room than the template gives,
  // narrowest edges first, so a widening also serves the controls to its right.
  std::vector<const pcore::Window*> byRightEdge;
  for (WORD controlHandle : dialog.controls)
    byRightEdge.push_back(pcore::FindWindow(controlHandle));
  std::stable_sort(byRightEdge.begin(), byRightEdge.end(), [](const auto* a, const auto* b) {
    return a->item->X + a->item->Width < b->item->X + b->item->Width;
  });
  for (const pcore::Window* control : byRightEdge) Fit(*control);
  arranged_ = true;
  Arrange();
  if (pcore::Window* focus = pcore::FindWindow(dialog.focus)) {
    if (auto* widget = static_cast<QWidget*>(focus->backend)) widget->setFocus();
  }
}

void TemplateDialog::ShowControl(pcore::Window& control) {
  auto* widget = static_cast<QWidget*>(control.backend);
  if (!widget) return;
  const QSignalBlocker blocker(widget);
  widget->setEnabled(!(control.style & WS_DISABLED));
  const QString text = QString::fromUtf8(control.text.c_str());
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
    if (button->isCheckable()) button->setChecked(control.checked);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (edit->text() != text) edit->setText(text);
  } else if (auto* bar = dynamic_cast<ProgramScrollBar*>(widget)) {
    bar->Show(control.bar);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->pixmap().isNull()) label->setText(text);
  }
  // A longer text (a result, a value) makes room for itself: the dialog grows, never cuts it.
  if (arranged_ && Fit(control)) Arrange();
}

void TemplateDialog::reject() {
  // Escape and the frame's close are the Cancel command; the procedure decides whether the
  // dialog ends.
  pcore::Window* dialog = pcore::FindWindow(dialog_);
  if (dialog && TakesInput(dialog_)) pcore::PressCancel(*dialog);
}

}  // namespace qtb
