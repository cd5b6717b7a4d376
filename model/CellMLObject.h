#pragma once

#include <string>

// Every object of a model knows the file it belongs to and the line of the text notation on
// which it stands (-1 until a parser or writer sets it), so that messages can point at it.
class TCellMLObject {
  public:
    explicit TCellMLObject(std::string FileName) : FileName(std::move(FileName)) {}
    TCellMLObject(const TCellMLObject&) = delete;
    TCellMLObject& operator=(const TCellMLObject&) = delete;
    virtual ~TCellMLObject() = default;

    virtual bool IsValid() { return true; }

    std::string FileName;
    int LineNb = -1;
};

class TCellMLNamedObject : public TCellMLObject {
  public:
    using TCellMLObject::TCellMLObject;

    std::string Name;
};
