#pragma once

#include <string>
#include <vector>

class TXmlNode;

namespace CellMLNamespaces {
inline constexpr const char* CellML = "http://www.cellml.org/cellml/1.0#";
inline constexpr const char* MathML = "http://www.w3.org/1998/Math/MathML";
inline constexpr const char* Metadata = "http://www.cellml.org/metadata/1.0#";
inline constexpr const char* RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
} // namespace CellMLNamespaces

// The name of a CellML element: its local name in the CellML namespace, or its name when it has
// no namespace at all (as the reader takes it); empty for any other node.
std::string CellMLElementName(const TXmlNode& Node);

// The text without the blanks (spaces, tabs, line ends) at either end.
std::string TrimBlanks(const std::string& Text);

// The rules of CellML 1.0 about the XML itself, which the reader cannot see once it has built
// the model: which elements and attributes may stand where, text between elements, what may
// stand inside extension elements, cmeta:id values used twice, empty numbers, relationships
// given twice in a group. Given the root element of a document, every breach of these rules,
// in document order, each as a sentence naming the XML line and ending with its section.
std::vector<std::string> CellMLStructureProblems(const TXmlNode& Root);
