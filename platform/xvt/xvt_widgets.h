// The Qt widgets behind the layer's windows.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>
#include <QWidget>

#include "platform/xvt/xvt_internal.h"

namespace xvt {

// Forwards the widget events of a drawable window to its handler as toolkit events.
void mouseEvent(XvtWindow* w, QMouseEvent* e, EVENT_TYPE type);
void keyEvent(XvtWindow* w, QKeyEvent* e);
void resized(XvtWindow* w, const QSize& size);
void activationChanged(XvtWindow* w, bool active);
void closeRequested(XvtWindow* w);

// Task, document and plain windows: the widget shows the backing image.
class Canvas : public QWidget {
  public:
    Canvas(XvtWindow* owner, QWidget* parent, Qt::WindowFlags f);
    WINDOW owner;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Tab is a key of the window's handler, not a move of the focus.
    bool focusNextPrevChild(bool) override { return false; }
};

// Dialogs from resources; drawable as well, the controls lie on top of the image.
class Dialog : public QDialog {
  public:
    Dialog(XvtWindow* owner, QWidget* parent);
    WINDOW owner;
    void finish() { QDialog::done(0); }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Presses, drags and releases on the dialog itself (not on a control) go to the handler.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void reject() override;
    void accept() override {}
};

// Check and radio boxes change their mark only when the handler says so.
class CheckBox : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    void nextCheckState() override {}
};

class RadioButton : public QRadioButton {
  public:
    using QRadioButton::QRadioButton;

  protected:
    void nextCheckState() override {}
};

}  // namespace xvt
