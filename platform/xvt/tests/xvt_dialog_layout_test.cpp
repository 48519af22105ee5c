// Every dialog of every resource set the program ships, built as the user sees it: its controls
// stay inside it, do not cover one another, and show their texts whole in the dialog's font.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <string>
#include <vector>

#include "platform/xvt/xvt.h"
#include "platform/xvt/xvt_internal.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"
#include "xvt_fixture.h"

namespace {

long quietHandler(WINDOW, EVENT*) {
    return 0;
}

struct Shown {
    int id;
    WIN_TYPE type;
    QWidget* widget;
    QRect rect;
};

std::string name(const Shown& c) {
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(c.widget))
        text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(c.widget))
        text = l->text();
    else if (auto* g = qobject_cast<QGroupBox*>(c.widget))
        text = g->title();
    return std::to_string(c.id) + " \"" + text.toStdString() + "\"";
}

bool container(const Shown& c) {
    return c.type == WC_GROUPBOX || c.type == WC_FRAME;
}

// Why the control's text does not fit it, or empty.
std::string textFault(const Shown& c) {
    QStyle* style = c.widget->style();
    const QFontMetrics fm(c.widget->font());
    const int w = c.rect.width(), h = c.rect.height();
    auto plain = [](QString s) { return s.remove(QLatin1Char('&')); };
    switch (c.type) {
        case WC_PUSHBUTTON: {
            const QString t = plain(static_cast<QAbstractButton*>(c.widget)->text());
            const int need =
                fm.horizontalAdvance(t) + 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
            if (need > w)
                return "text needs " + std::to_string(need) + " px of " + std::to_string(w);
            if (fm.height() > h) return "too low for its text";
            return {};
        }
        case WC_CHECKBOX:
        case WC_RADIOBUTTON: {
            const QString t = plain(static_cast<QAbstractButton*>(c.widget)->text());
            const bool radio = c.type == WC_RADIOBUTTON;
            int need = style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth
                                                : QStyle::PM_IndicatorWidth);
            if (!t.isEmpty())
                need += style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                 : QStyle::PM_CheckBoxLabelSpacing) +
                        fm.horizontalAdvance(t);
            if (need > w)
                return "text needs " + std::to_string(need) + " px of " + std::to_string(w);
            if (fm.height() > h) return "too low for its text";
            return {};
        }
        case WC_TEXT: {
            const QString t = static_cast<QLabel*>(c.widget)->text();
            if (t.isEmpty()) return {};
            const QRect need = fm.boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, t);
            if (need.width() > w || need.height() > h)
                return "text needs " + std::to_string(need.width()) + " x " +
                       std::to_string(need.height()) + " px of " + std::to_string(w) + " x " +
                       std::to_string(h);
            return {};
        }
        case WC_GROUPBOX: {
            const QString t = static_cast<QGroupBox*>(c.widget)->title();
            const int need = fm.horizontalAdvance(t) + 2 * fm.averageCharWidth();
            if (need > w)
                return "title needs " + std::to_string(need) + " px of " + std::to_string(w);
            return {};
        }
        case WC_EDIT:
        case WC_LISTBUTTON:
        case WC_LISTEDIT:
            if (c.widget->minimumSizeHint().height() > h) return "too low for a line of text";
            return {};
        default:
            return {};
    }
}

TEST_F(Xvt, EveryDialogShowsItsControlsWholeAndApart) {
    for (const ResSet* set : {&res_german}) {
        res_useSet(set);
        for (int i = 0; i < set->dialogCount; ++i) {
            const ResDialog& res = set->dialogs[i];
            SCOPED_TRACE("dialog " + std::to_string(res.id));
            WINDOW dlg = xvt_dlg_create_res(WD_MODELESS, res.id, EM_ALL, quietHandler, 0);
            ASSERT_NE(dlg, NULL_WIN);
            QWidget* frame = xvt::record(dlg)->widget;
            const QRect inside(QPoint(0, 0), frame->size());
            std::vector<Shown> shown;
            for (XvtWindow* c : xvt::record(dlg)->children)
                if (c->widget && !c->widget->isHidden())
                    shown.push_back({c->id, c->type, c->widget, c->widget->geometry()});
            for (size_t a = 0; a < shown.size(); ++a) {
                const Shown& c = shown[a];
                EXPECT_TRUE(inside.contains(c.rect)) << name(c) << " leaves the dialog";
                const std::string fault = textFault(c);
                EXPECT_TRUE(fault.empty()) << name(c) << ": " << fault;
                for (size_t b = a + 1; b < shown.size(); ++b) {
                    const Shown& o = shown[b];
                    if (!c.rect.intersects(o.rect)) continue;
                    // A group or frame holds what lies within it.
                    if ((container(c) && c.rect.contains(o.rect)) ||
                        (container(o) && o.rect.contains(c.rect)))
                        continue;
                    ADD_FAILURE() << name(c) << " and " << name(o) << " overlap";
                }
            }
            xvt_vobj_destroy(dlg);
        }
    }
}

}  // namespace
