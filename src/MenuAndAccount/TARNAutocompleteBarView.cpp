#include <MenuAndAccount/TARNAutocompleteBarView.h>

#include <MenuAndAccount/TARNTokenButton.h>

#include <Platform/UI/Localization.h>
#include <Platform/UI/ViewAnimation.h>
#include <TARNUI/UIKitExtensions.h>

#include <QFontMetricsF>
#include <QLabel>

bool TARNAutocompleteScrollView::touchShouldBeginScrolling(QPointF point) const
{
    // A drag that starts on a token scrolls the row, like one that starts between tokens.
    if (qobject_cast<const sv::Button*>(childAt(point.toPoint())))
        return true;
    return sv::ScrollView::touchShouldBeginScrolling(point);
}

TARNAutocompleteBarView::TARNAutocompleteBarView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("autocompleteBar"));
    setFixedHeight(kHeight);
    m_scrollView = new TARNAutocompleteScrollView(this);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_placeholderLabel = new QLabel(sv::localizedString("Type for suggestions"), this);
    m_placeholderLabel->setObjectName(QStringLiteral("placeholderLabel"));
    m_placeholderLabel->setFont(preferredFontForTextStyle(TextStyle::Body));
    QPalette palette = m_placeholderLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(54, 54, 54));
    m_placeholderLabel->setPalette(palette);
    m_placeholderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TARNAutocompleteBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scrollView->setGeometry(rect());
    m_placeholderLabel->setGeometry(rect().adjusted(kLabelInset, 0, -kLabelInset, 0));
}

QList<TARNTokenButton*> TARNAutocompleteBarView::suggestions() const
{
    QList<TARNTokenButton*> tokens;
    for (const QPointer<TARNTokenButton>& token : m_tokens) {
        if (token)
            tokens.append(token);
    }
    return tokens;
}

void TARNAutocompleteBarView::showSuggestions(const QList<TARNTokenButton*>& suggestions)
{
    for (const QPointer<TARNTokenButton>& token : std::as_const(m_tokens)) {
        if (token)
            token->deleteLater();
    }
    m_tokens.clear();
    if (suggestions.isEmpty()) {
        sv::setAlpha(m_placeholderLabel, 1.0);
        m_placeholderLabel->show();
        m_scrollView->setContentSize({ 0, double(height()) });
        return;
    }
    sv::setAlpha(m_placeholderLabel, 0.0);
    double x = kFirstTokenX;
    for (TARNTokenButton* token : suggestions) {
        const double width = std::ceil(QFontMetricsF(token->titleFont()).horizontalAdvance(token->currentTitle()))
            + TARNTokenButton::kPadding;
        token->setGeometry(int(x), (height() - token->height()) / 2, int(width), token->height());
        QPointer<TARNTokenButton> weakToken(token);
        token->addTarget(this, sv::ControlEvent::TouchUpInside, [this, weakToken](sv::Control*) {
            if (weakToken)
                didPressSuggestion(weakToken);
        });
        m_scrollView->addSubview(token);
        token->show();
        m_tokens.append(token);
        x += width + kTokenGap;
    }
    m_scrollView->setContentOffset({ 0, 0 });
    m_scrollView->setContentSize({ x, double(height()) });
}

void TARNAutocompleteBarView::didPressSuggestion(TARNTokenButton* suggestion)
{
    if (m_delegate && suggestion)
        m_delegate->autocompleteBarDidSelectSuggestion(*this, *suggestion);
}
