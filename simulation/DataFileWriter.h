#pragma once

#include <memory>
#include <string>
#include <string_view>

// A run's data file while the run writes it. The lines go to a temporary file beside it, which
// replaces the data file only when the writer is committed: a run that cannot write (a full
// disk, a missing folder) leaves an earlier file of that name whole. The temporary file is
// locked for as long as the writer lives, so that a second run to the same data file is refused
// instead of mixing its lines in.
class TDataFileWriter {
  public:
    ~TDataFileWriter();
    TDataFileWriter(const TDataFileWriter&) = delete;
    TDataFileWriter& operator=(const TDataFileWriter&) = delete;

    // The writer of Path (its symbolic links followed, so that a link stays and its target is
    // written); null with Problem ("the data file '...' is being written by another run", or the
    // system's reason why it cannot be created) when it cannot be had.
    static std::unique_ptr<TDataFileWriter> Open(const std::string& Path, std::string& Problem);
    // The writer of Folder/Name, or, when that name is taken (a file of that name exists, or
    // another run is writing it), of the first free one of Name with "_2", "_3", ... before its
    // extension.
    static std::unique_ptr<TDataFileWriter> OpenFree(const std::string& Folder,
                                                     const std::string& Name, std::string& Problem);

    // The data file's path, as given (or as chosen by OpenFree).
    const std::string& Path() const { return ShownPath; }

    // Adds text to the line under way.
    void Add(std::string_view Text) { Line += Text; }
    // Adds a tab and a number to the line under way, in the data file's general form.
    void AddNumber(double Value, std::string_view DecimalSeparator);
    // Ends the line under way and writes it in one piece, so that a program reading the
    // temporary file while the run goes on finds whole lines only. False, with Problem, when it
    // cannot be written.
    bool EndLine();
    // Puts the file written in the data file's place. False, with Problem, when that fails; the
    // temporary file is then removed.
    bool Commit();
    // Removes the temporary file: the data file stays as it was.
    void Discard();

    std::string Problem;

  private:
    TDataFileWriter() = default;
    bool Fail(const char* Verb, int Code);

    std::string ShownPath;  // the data file as the user named it
    std::string TargetPath; // the file replaced in the end: ShownPath, its links followed
    std::string TemporaryPath;
    int Fd = -1;
    bool HadTarget = false;
    unsigned TargetMode = 0;
    std::string Line;
};
