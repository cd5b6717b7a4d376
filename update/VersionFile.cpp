/*
 * Loads the version file as XML and turns it into a list of versions with cleaned description
 * lines, in file order. Failures come back as a sentence in Error: a file that does not load, a
 * wrong root, no versions, or a first version that is no number.
 */
#include "VersionFile.h"

#include "UpdateVersion.h"
#include "XmlDocument.h"

#include <exception>
#include <utility>

namespace {

// Looks at direct children only, so elements nested deeper are not found.
std::vector<TXmlNode> ElementsNamed(const TXmlNode& Parent, const char* Name) {
    std::vector<TXmlNode> Elements;
    for (const TXmlNode& Child : Parent.Children())
        if (Child.IsElement() && Child.Name() == Name)
            Elements.push_back(Child);
    return Elements;
}

} // namespace

TVersionFile ReadVersionFile(const std::string& FileName) {
    TVersionFile File;
    TXmlDocument Document;
    try {
        Document.Load(FileName);
    } catch (const std::exception& Error) {
        // The parser's words may quote the file: shown as one line.
        File.Error =
            std::string("the version file cannot be read (") + DescriptionText(Error.what()) + ").";
        return File;
    }
    // The document node holds the root element ZYM and nothing else but comments and
    // processing instructions.
    std::vector<TXmlNode> Roots;
    for (const TXmlNode& Child : Document.Children())
        if (Child.IsElement())
            Roots.push_back(Child);
    // The count is tested first, so Roots[0] is not touched when there is no root element.
    if (Roots.size() != 1 || Roots[0].Name() != "ZYM") {
        File.Error = "the version file has not the single root element ZYM.";
        return File;
    }
    for (const TXmlNode& Version : ElementsNamed(Roots[0], "Version")) {
        TVersionChanges& Read = File.Versions.emplace_back();
        // The version text is stored as it stands; only the error message below cleans it.
        Read.Version = Version.Attribute("Value");
        for (const TXmlNode& Description : ElementsNamed(Version, "Description"))
            if (std::string Line = DescriptionText(Description.Attribute("Value")); !Line.empty())
                Read.Descriptions.push_back(std::move(Line));
    }
    // Only the first entry is validated, as it counts as the newest. When it is invalid, Versions
    // stays filled beside the error, so a filled list alone does not mean success.
    if (File.Versions.empty())
        File.Error = "the version file holds no version.";
    else if (!ValidVersion(File.Versions.front().Version))
        File.Error = "the newest version of the version file (" +
                     DescriptionText(File.Versions.front().Version) + ") is no version number.";
    return File;
}
