#pragma once
// A result document read the way a strict XML parser reads it: libxml2, no recovery, no network.
// The document has no encoding declaration, so it is read as XML's default, UTF-8: a byte of the
// document that is no UTF-8 fails it as surely as a fault of XML itself.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

namespace ludmark::fuzzing {

// A parser reports CR LF and a lone CR inside the document as LF.
inline std::string normalisedLineEnds(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

class XmlDocument {
public:
    explicit XmlDocument(const std::string& text) {
        doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), "result.xml",
                             nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (doc_ == nullptr) {
            const xmlError* error = xmlGetLastError();
            problem_ = error != nullptr && error->message != nullptr ? error->message : "not parsed";
            if (!problem_.empty() && problem_.back() == '\n') problem_.pop_back();
        }
    }
    ~XmlDocument() { xmlFreeDoc(doc_); }
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    bool wellFormed() const { return doc_ != nullptr; }
    // libxml2's reason when the document is not well-formed.
    const std::string& problem() const { return problem_; }

    std::string rootName() const {
        const xmlNode* root = xmlDocGetRootElement(doc_);
        return root == nullptr ? std::string() : reinterpret_cast<const char*>(root->name);
    }

    // The text of every element named `name` below the root, in document order, as UTF-8.
    std::vector<std::string> contents(std::string_view name) const {
        std::vector<std::string> found;
        collect(xmlDocGetRootElement(doc_), name, found);
        return found;
    }

private:
    static void collect(const xmlNode* node, std::string_view name,
                        std::vector<std::string>& found) {
        for (; node != nullptr; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            if (name == reinterpret_cast<const char*>(node->name)) {
                xmlChar* content = xmlNodeGetContent(node);
                found.emplace_back(reinterpret_cast<const char*>(content));
                xmlFree(content);
            }
            collect(node->children, name, found);
        }
    }

    xmlDocPtr doc_ = nullptr;
    std::string problem_;
};

}  // namespace ludmark::fuzzing
