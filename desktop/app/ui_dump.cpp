#include "ui_dump.h"

#include "list_roles.h"
#include "json_file.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>

namespace quorvia {

namespace {

QString line(const char* kind, const QString& text, const QWidget* widget) {
    const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    QString flat = text;
    flat.replace(u'\n', QStringLiteral("\\n"));
    return QStringLiteral("%1|%2|%3,%4,%5,%6\n").arg(QLatin1String(kind), flat).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The widget with the keyboard focus, as the kind and text of its own line.
QString focusLine() {
    QWidget* w = QApplication::focusWidget();
    if (!w) {
        return QStringLiteral("focus|none|\n");
    }
    QString kind = QStringLiteral("widget");
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        kind = QStringLiteral("button");
        text = button->text().isEmpty() ? button->toolTip() : button->text();
    } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
        kind = QStringLiteral("field");
        text = field->placeholderText();
    } else if (qobject_cast<QAbstractItemView*>(w)) {
        kind = QStringLiteral("list");
    }
    return QStringLiteral("focus|%1|%2\n").arg(kind, text);
}

QByteArray dump() {
    QString out = focusLine();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) {
            continue;
        }
        out += line("window", top->windowTitle(), top);
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisible()) {
                continue;
            }
            if (auto* label = qobject_cast<QLabel*>(w)) {
                // What the user reads: a rich-text label (a link in the count line) without its markup.
                const bool rich = label->textFormat() == Qt::RichText
                    || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
                out += line("label", rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text(), w);
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                out += line("button", button->text().isEmpty() ? button->toolTip() : button->text(), w);
            } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
                out += line("field", field->text().isEmpty() ? field->placeholderText() : field->text(), w);
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
                out += line("text", plain->toPlainText(), w);
            } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
                out += line("text", rich->toPlainText(), w);
            } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
                const int rows = std::min(view->model()->rowCount(), 50);
                for (int row = 0; row < rows; ++row) {
                    const QModelIndex index = view->model()->index(row, 0);
                    const QRect r = view->visualRect(index);
                    QString text = index.data().toString();
                    const QString subtitle = index.data(SubtitleRole).toString();
                    if (!subtitle.isEmpty()) {
                        text += QStringLiteral(" / ") + subtitle;
                    }
                    text.replace(u'\n', QStringLiteral("\\n"));
                    const QPoint at = view->viewport()->mapToGlobal(r.topLeft());
                    out += QStringLiteral("row|%1|%2,%3,%4,%5\n").arg(text).arg(at.x()).arg(at.y()).arg(r.width()).arg(r.height());
                }
            }
        }
    }
    return out.toUtf8();
}

} // namespace

void startUiDumpFromEnvironment() {
    const QString file = qEnvironmentVariable("QUORVIA_UI_DUMP");
    if (file.isEmpty()) {
        return;
    }
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [file] {
        try {
            replaceFile(file, dump());
        } catch (const std::exception&) {
        }
    });
    timer->start(500);
}

} // namespace quorvia
