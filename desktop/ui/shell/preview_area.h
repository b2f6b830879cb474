#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QStackedWidget;
class QTextEdit;

namespace quorvia {

class PreviewPane;

// The preview of the selected file: its text, and for a Markdown file a choice between that text
// (the default) and the rendered document. The choice holds for the rest of the application's run.
class PreviewArea : public QWidget {
    Q_OBJECT
public:
    // Larger documents are not rendered: Qt would hold the UI thread for seconds.
    static constexpr qsizetype renderLimit = 2 * 1024 * 1024;

    explicit PreviewArea(QWidget* parent = nullptr);

    PreviewPane* textPane() const { return text_; }
    // The selected file's text, and whether it is Markdown.
    void showText(const QString& text, bool markdown);
    void setPlaceholderText(const QString& text);
    // The rendered document is what shows now.
    bool showsRendered() const;
    void chooseRendered(bool rendered);

private:
    void showChosenPage();

    static bool renderedChosen_;
    QWidget* choice_;
    QPushButton* asText_;
    QPushButton* asDocument_;
    QStackedWidget* pages_;
    PreviewPane* text_;
    QTextEdit* rendered_;
    QString markdown_; // what the rendered page shows, or would
    bool isMarkdown_ = false;
    bool renderedCurrent_ = false;
};

} // namespace quorvia
