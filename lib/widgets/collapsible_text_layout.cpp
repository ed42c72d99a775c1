#include "widgets/collapsible_text_layout.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

CollapsedText CollapsibleTextLayout::collapse(const QString& text, const QFont& font, double width, int maxLines) {
  CollapsedText result{false, text};
  if (text.isEmpty() || width <= 0 || maxLines < 1) return result;
  // A shown plain text breaks its line at each newline; a bare layout would run on past it.
  QString laidOut = text;
  laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(laidOut, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  QTextLine last;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (++lines == maxLines) last = line;
    if (lines > maxLines) {
      result.exceeded = true;
      break;
    }
  }
  layout.endLayout();
  if (!result.exceeded) return result;
  int position = last.xToCursor(width - kBadgeRoom);
  // Back to the last place a line may break (between words; anywhere in CJK), unless the line
  // holds one word too long for it.
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  breaks.setPosition(position);
  if (!breaks.isAtBoundary()) {
    const qsizetype previous = breaks.toPreviousBoundary();
    if (previous > last.textStart()) position = int(previous);
  }
  QString cut = text.left(position);
  while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
  result.text = cut;
  QTextLayout cutLayout(laidOut.left(cut.size()), font);
  cutLayout.setTextOption(option);
  cutLayout.beginLayout();
  for (QTextLine line = cutLayout.createLine(); line.isValid(); line = cutLayout.createLine()) {
    line.setLineWidth(width);
    result.lastLineWidth = line.naturalTextWidth();
  }
  cutLayout.endLayout();
  return result;
}

QVariantMap CollapsibleTextLayout::measure(const QString& text, const QFont& font, double width, int maxLines) {
  const CollapsedText result = collapse(text, font, width, maxLines);
  return {{QStringLiteral("exceeded"), result.exceeded},
          {QStringLiteral("text"), result.text},
          {QStringLiteral("lastLineWidth"), result.lastLineWidth}};
}
