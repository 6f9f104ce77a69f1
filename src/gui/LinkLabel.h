#pragma once
// A link control: keeps the text it was given ("<a>好评</a>") and shows it as a clickable link.

#include <QLabel>
#include <QString>

class LinkLabel : public QLabel {
public:
    explicit LinkLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::RichText);
        setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        setOpenExternalLinks(false);
    }
    void SetRawText(const QString& text) {
        raw_ = text;
        // "<a>好评</a>" is a link without a target; the label needs one to make it clickable.
        QString rich = text;
        rich.replace(QStringLiteral("<a>"), QStringLiteral("<a href=\"#\">"));
        setText(rich);
    }
    QString RawText() const { return raw_; }

private:
    QString raw_;
};
