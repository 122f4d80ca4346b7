#pragma once

// The mail sanitizer's own tree: what the parser makes of a mail's markup (unsafe elements,
// attributes and addresses already gone) and the writer turns back into the frame's document.
// Private to the sanitizer.

#include <QList>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <vector>

namespace velko::mail::html {

inline constexpr qsizetype TextPrefix = 400;

struct Attribute
{
    QString name;
    QString value;
};

struct Node
{
    bool element = false;
    QString tag;
    QList<Attribute> attributes;
    QString text; // a text node's characters as written (entities left encoded)
    std::vector<int> children;
    int parent = -1;
    bool quoted = false;
    bool toggleBefore = false;
    // The start of the node's text and its length up to the quote threshold; worked out
    // once, bottom-up.
    QString prefix;

    static Node makeElement(QString tag)
    {
        Node node;
        node.element = true;
        node.tag = std::move(tag);
        return node;
    }
    static Node makeText(QString text)
    {
        Node node;
        node.text = std::move(text);
        return node;
    }
};

inline bool oneOf(QStringView name, std::initializer_list<QStringView> names)
{
    for (const QStringView candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

inline bool isVoid(QStringView tag)
{
    return oneOf(tag, {u"area", u"br", u"col", u"embed", u"hr", u"img", u"input", u"link", u"meta", u"param",
                       u"source", u"track", u"wbr", u"base", u"keygen"});
}

inline QString attribute(const Node &node, QStringView name)
{
    for (const Attribute &a : node.attributes) {
        if (a.name == name)
            return a.value;
    }
    return {};
}

// The mail's markup as a tree, node 0 its root; images taken out are counted.
[[nodiscard]] std::vector<Node> parse(QStringView html, int *removedImages);

} // namespace velko::mail::html
