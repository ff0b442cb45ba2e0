#pragma once
// A masked box whose text is the whole text, literals and prompts included:
// an empty time box reads "__:__", a half-typed one "09:__".

#include <QLineEdit>

class MaskedEdit : public QLineEdit {
    Q_OBJECT
public:
    // mask: "#" and "9" a digit, "A" a letter or digit, "?" a letter, "&"/"C"
    // any character; other characters are literals the box supplies itself.
    explicit MaskedEdit(const QString& mask = QString(), QWidget* parent = nullptr);

    QString Mask() const { return m_mask; }
    void setMask(const QString& mask);
    QChar PromptChar() const { return m_prompt; }
    void setPromptChar(QChar c);

    // The whole text with literals and prompt characters.
    QString Text() const;
    // Shows a value that fits the mask; prompt characters in it stay empty
    // positions. Runs the change step like a typed change.
    void setText(const QString& text);
    // The empty text: the mask with every placeholder shown as the prompt.
    QString EmptyText() const;
    // Display format (for example "hh:mm"); kept for the windows that read it.
    QString Format;
    bool FontBold() const { return font().bold(); }
    void setFontBold(bool b);
    int SelStart() const { return selectionStart() >= 0 ? selectionStart() : cursorPosition(); }
    int SelLength() const { return selectedText().size(); }
    void setSelection(int start, int length) { QLineEdit::setSelection(start, length); }

    // Position of the first empty place (the text's length when full).
    int firstEmpty() const;

    // A box for numbers of two lengths (mobile numbers of eight or nine
    // digits): it shows the short mask and takes the long one when a digit is
    // typed into a full box or a longer number is set. Its text is in the mask
    // that fits the digits: "1234-5678", "91234-5678".
    void setTwoLengths(const QString& shortMask, const QString& longMask);

    // Wide enough for the whole mask in bold (the focus look), long mask included.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    // Every change of the text, typed or set by code.
    void Change();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int placeholders(const QString& mask) const;
    QString m_mask;
    QString m_shortMask, m_longMask;
    QChar m_prompt = u'_';
};
