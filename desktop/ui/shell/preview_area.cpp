/*
 * Switches between a plain text pane and a rendered Markdown page kept in one stack. New text goes
 * into the text pane at once, while the Markdown is rendered only when that page is about to show,
 * and a flag remembers whether the rendered page still matches the text. New text and a click on
 * either button both end in showChosenPage(), which sets the buttons and the page from the stored
 * state.
 */
#include "shell/preview_area.h"

#include "shell/preview_pane.h"
#include "widgets/buttons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quorvia {

namespace {

// A rendered note shows its text only: no image or other resource is read from a disk.
class TextOnlyDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // The default implementation would ask the parent QTextEdit and could read local files; the
    // empty QVariant ends the lookup here.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

// Static, so all instances share the choice; another instance follows it the next time its
// showChosenPage() runs.
bool PreviewArea::renderedChosen_ = false;

PreviewArea::PreviewArea(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    choice_ = new QWidget(this);
    auto* choiceLayout = new QHBoxLayout(choice_);
    choiceLayout->setContentsMargins(20, 10, 20, 0);
    asText_ = makeButton(QStringLiteral("텍스트"), "segment", choice_);
    asDocument_ = makeButton(QStringLiteral("서식 보기"), "segment", choice_);
    for (QPushButton* button : {asText_, asDocument_}) {
        button->setCheckable(true);
        choiceLayout->addWidget(button);
    }
    choiceLayout->addStretch();
    layout->addWidget(choice_);
    pages_ = new QStackedWidget(this);
    text_ = new PreviewPane(pages_);
    rendered_ = new QTextEdit(pages_);
    // setDocument() does not take ownership, so the parent frees the document. The margin below
    // must be set after this, as it belongs to the document.
    rendered_->setDocument(new TextOnlyDocument(rendered_));
    rendered_->setReadOnly(true);
    rendered_->setFrameShape(QFrame::NoFrame);
    // Must follow setReadOnly(), which resets these flags and would drop selection by keyboard.
    rendered_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rendered_->document()->setDocumentMargin(20);
    pages_->addWidget(text_);
    pages_->addWidget(rendered_);
    layout->addWidget(pages_, 1);
    // Clicking the button that is already checked unchecks it; showChosenPage() then checks it
    // again.
    connect(asText_, &QPushButton::clicked, this, [this] { chooseRendered(false); });
    connect(asDocument_, &QPushButton::clicked, this, [this] { chooseRendered(true); });
    showChosenPage();
}

void PreviewArea::showText(const QString& text, bool markdown) {
    text_->showText(text);
    // Equal data pointers mean a shared buffer, which spares comparing a long text character by
    // character.
    if (markdown_.constData() != text.constData() && markdown_ != text) {
        renderedCurrent_ = false;
    }
    markdown_ = text;
    // Empty text counts as plain, so the text pane and its placeholder show without the buttons.
    isMarkdown_ = markdown && !text.isEmpty();
    showChosenPage();
}

void PreviewArea::setPlaceholderText(const QString& text) { text_->setPlaceholderText(text); }

bool PreviewArea::showsRendered() const { return pages_->currentWidget() == rendered_; }

void PreviewArea::chooseRendered(bool rendered) {
    renderedChosen_ = rendered;
    showChosenPage();
}

void PreviewArea::showChosenPage() {
    choice_->setVisible(isMarkdown_);
    asText_->setChecked(!renderedChosen_);
    asDocument_->setChecked(renderedChosen_);
    const bool render = isMarkdown_ && renderedChosen_;
    if (render && !renderedCurrent_) {
        if (markdown_.size() > renderLimit) {
            rendered_->setPlainText(QStringLiteral("문서가 커서 서식으로 보여 줄 수 없습니다. 텍스트로 보세요."));
        } else {
            rendered_->setMarkdown(markdown_);
        }
        // Set for the notice too, so switching back and forth repeats neither it nor the
        // rendering.
        renderedCurrent_ = true;
    }
    pages_->setCurrentWidget(render ? static_cast<QWidget*>(rendered_) : text_);
}

} // namespace quorvia
