"""Loose second opinion on primary-content extraction: python3-readability's main text of each
page against ours. Arguments are pairs (page, our extraction); prints one line per page with
the share of readability's words that our extraction also holds."""
import re
import sys

from lxml import html as lxml_html
from readability import Document


def words(fragment):
    if not fragment.strip():
        return []
    text = lxml_html.fromstring("<div>" + fragment + "</div>").text_content()
    return re.findall(r"\w+", text.lower())


def main(argv):
    for page, ours in zip(argv[1::2], argv[2::2]):
        with open(page, encoding="utf-8") as f:
            theirs = words(Document(f.read()).summary(html_partial=True))
        with open(ours, encoding="utf-8") as f:
            mine = set(words(f.read()))
        share = sum(1 for w in theirs if w in mine) / len(theirs) if theirs else 1.0
        print("%s %.2f" % (page.rsplit("/", 1)[-1], share))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
