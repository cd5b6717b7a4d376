/*
 * Moves the options and each model file's run parameters between plain objects and a settings
 * store. Plain bool, int and string options of four classes go through one table that pairs a
 * section and key with a member; the other values are handled one by one in the load and save
 * functions. Loading starts from what the object already holds: the present value is the default
 * for a missing key, and a value that fails a range check leaves the old one. An object should
 * therefore hold its defaults before it is loaded.
 */
#include "OptionsSettings.h"

#include "SimulationRun.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <variant>

namespace {

// Section names are part of the stored format: after a change here, values saved under the old
// name are no longer found.
constexpr std::string_view Internet = "Options/Internet";
constexpr std::string_view EditorGeneral = "Options/Editor/General";
constexpr std::string_view EditorDisplay = "Options/Editor/Display";
constexpr std::string_view EditorColour = "Options/Editor/Colour";
constexpr std::string_view EquationViewer = "Options/Editor/EquationViewer";
constexpr std::string_view ComputationGeneral = "Options/Computation/General";
constexpr std::string_view ComputationReaction = "Options/Computation/Reaction";

// Value is both the default passed in and the place for the result. The overloads let the table
// code pick the store call by the member's type.
void Read(const TSettingsStore& Store, std::string_view Section, std::string_view Name,
          bool& Value) {
    Value = Store.ReadBool(Section, Name, Value);
}

void Read(const TSettingsStore& Store, std::string_view Section, std::string_view Name,
          int& Value) {
    Value = Store.ReadInteger(Section, Name, Value);
}

void Read(const TSettingsStore& Store, std::string_view Section, std::string_view Name,
          std::string& Value) {
    Value = Store.ReadString(Section, Name, Value);
}

void Write(TSettingsStore& Store, std::string_view Section, std::string_view Name, bool Value) {
    Store.WriteBool(Section, Name, Value);
}

void Write(TSettingsStore& Store, std::string_view Section, std::string_view Name, int Value) {
    Store.WriteInteger(Section, Name, Value);
}

void Write(TSettingsStore& Store, std::string_view Section, std::string_view Name,
           const std::string& Value) {
    Store.WriteString(Section, Name, Value);
}

// Where an option is held: one of these members of one of the option objects.
template <class... TOptions>
using TMemberOf = std::variant<bool TOptions::*..., int TOptions::*..., std::string TOptions::*...>;
using TMember =
    TMemberOf<TInternetOptions, TEditorGeneralOptions, TEditorDisplayOptions, TEqnGraphOptions>;

// An option stored as it is held: its section, its key and its member. Loading and saving walk
// the same table, so that each key is named once. The caret shapes, the colours and the values
// with setters are read on their own, checked.
struct TOptionKey {
    std::string_view Section;
    std::string_view Name;
    // Holds a pointer to a member, not a value, so the table can serve different objects of a
    // class. The variant has one alternative for each pairing of bool, int or string with the four
    // option classes; &TInternet::ProxyPort, for example, is held as int TInternetOptions::*.
    TMember Member;
};

using TInternet = TInternetOptions;
using TGeneral = TEditorGeneralOptions;
using TDisplay = TEditorDisplayOptions;
using TEqnGraph = TEqnGraphOptions;
// One row here gets an option both loaded and saved. Rows may stand in any order, because
// ForEachKey picks them by the class of their member.
const TOptionKey OptionKeys[] = {
    {Internet, "CheckForNewerVersionAtStartup", &TInternet::CheckForNewerVersionAtStartup},
    {Internet, "ConnectThroughProxyServer", &TInternet::ConnectThroughProxyServer},
    {Internet, "ProxyServer", &TInternet::ProxyServer},
    {Internet, "ProxyPort", &TInternet::ProxyPort},
    {Internet, "ProxyAuthenticationMethod", &TInternet::ProxyAuthenticationMethod},
    {Internet, "ProxyAuthenticationUsername", &TInternet::ProxyAuthenticationUsername},
    {Internet, "ProxyAuthenticationPassword", &TInternet::ProxyAuthenticationPassword},
    {Internet, "ProxyAuthenticationAskForPassword", &TInternet::ProxyAuthenticationAskForPassword},
    {EditorGeneral, "InsertMode", &TGeneral::InsertMode},
    {EditorGeneral, "GroupUndo", &TGeneral::GroupUndo},
    {EditorGeneral, "CursorBeyondEOF", &TGeneral::CursorBeyondEOF},
    {EditorGeneral, "AutoIndentMode", &TGeneral::AutoIndentMode},
    {EditorGeneral, "SmartTabs", &TGeneral::SmartTabs},
    {EditorGeneral, "BackspaceUnindents", &TGeneral::BackspaceUnindents},
    {EditorGeneral, "ShowScrollHint", &TGeneral::ShowScrollHint},
    {EditorGeneral, "TabIndent", &TGeneral::TabIndent},
    {EditorDisplay, "ShowRightMargin", &TDisplay::ShowRightMargin},
    {EditorDisplay, "RightMargin", &TDisplay::RightMargin},
    {EditorDisplay, "ShowGutter", &TDisplay::ShowGutter},
    {EditorDisplay, "GutterWidth", &TDisplay::GutterWidth},
    {EditorDisplay, "FontName", &TDisplay::FontName},
    {EditorDisplay, "FontSize", &TDisplay::FontSize},
    {EquationViewer, "OptimisedFontSize", &TEqnGraph::OptimisedFontSize},
    {EquationViewer, "UseUnderscoreForSub", &TEqnGraph::UseUnderscoreForSub},
    {EquationViewer, "UseGreekSymbols", &TEqnGraph::UseGreekSymbols},
    {EquationViewer, "FontSize", &TEqnGraph::FontSize},
};

// Calls Use(Key, Options.*Member) for each key of the table whose member belongs to Options' class.
template <class TOptions, class TUse> void ForEachKey(TOptions& Options, TUse Use) {
    using TOwner = std::remove_const_t<TOptions>;
    // TOwner has dropped the const that WriteKeys brings in, as the member pointers name the plain
    // class. For TDisplay the six EditorDisplay rows match and the others do nothing.
    for (const TOptionKey& Key : OptionKeys)
        std::visit(
            [&]<class TValue, class TClass>(TValue TClass::*Member) {
                // Has to be decided at compile time: the lambda is instantiated for each
                // alternative of the variant, and Options.*Member does not compile with a pointer
                // into an unrelated class.
                if constexpr (std::is_same_v<TClass, TOwner>)
                    Use(Key, Options.*Member);
            },
            Key.Member);
}

template <class TOptions> void ReadKeys(const TSettingsStore& Store, TOptions& Options) {
    ForEachKey(Options, [&](const TOptionKey& Key, auto& Value) {
        Read(Store, Key.Section, Key.Name, Value);
    });
}

template <class TOptions> void WriteKeys(TSettingsStore& Store, const TOptions& Options) {
    ForEachKey(Options, [&](const TOptionKey& Key, const auto& Value) {
        Write(Store, Key.Section, Key.Name, Value);
    });
}

void ReadCaret(const TSettingsStore& Store, std::string_view Name, uint8_t& Value) {
    // Kept as an int until it has been tested: cut down to uint8_t first, 259 would become 3 and
    // pass as a block caret.
    const int Shape = Store.ReadInteger(EditorGeneral, Name, Value);
    if (Shape >= 0 && Shape <= 3)
        Value = static_cast<uint8_t>(Shape);
}

void ReadColourValue(const TSettingsStore& Store, std::string_view Section, std::string_view Name,
                     TColour& Value) {
    if (const std::optional<TColour> Colour = ReadColour(Store, Section, Name))
        Value = *Colour;
}

// Changes one bit of Style and leaves the others alone. With Style 1 (bold), an italic value of
// true gives 1 | 2 = 3, and a bold value of false then gives 3 & ~1 = 2. Without a stored value
// the bit stays as it was.
void ReadStyleBit(const TSettingsStore& Store, const std::string& Name, uint8_t Bit,
                  uint8_t& Style) {
    const std::optional<bool> On = Store.ReadBool(EditorColour, Name);
    if (!On)
        return;
    Style = *On ? Style | Bit : Style & ~Bit;
}

} // namespace

std::optional<TColour> ReadColour(const TSettingsStore& Store, std::string_view Section,
                                  std::string_view Name) {
    const std::optional<long long> Value = Store.ReadInteger(Section, Name);
    // The range covers 32 bits written as signed or as unsigned. The system colour 0x80000005 may
    // be stored as 2147483653 or as -2147483643, and the cast, which works modulo 2^32, turns both
    // into the same TColour. Without the test, a larger number would wrap round to an unrelated
    // colour.
    if (!Value || *Value < std::numeric_limits<int32_t>::min() ||
        *Value > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<TColour>(static_cast<uint32_t>(*Value));
}

void LoadInternetOptions(const TSettingsStore& Store, TInternetOptions& Options) {
    ReadKeys(Store, Options);
    // The comparison is case-sensitive, so "basic" and "ntlm" also end up as "Basic". The method
    // held before loading is not restored.
    if (Options.ProxyAuthenticationMethod != "Basic" && Options.ProxyAuthenticationMethod != "NTLM")
        Options.ProxyAuthenticationMethod = "Basic";
}

void SaveInternetOptions(TSettingsStore& Store, const TInternetOptions& Options) {
    WriteKeys(Store, Options);
}

void LoadEditorOptions(const TSettingsStore& Store, TEditorOptions& Options,
                       const std::function<void(const TEditorColElemOptions&)>& ElementLoaded) {
    ReadKeys(Store, Options.General);
    ReadCaret(Store, "InsertCaret", Options.General.InsertCaret);
    ReadCaret(Store, "OverwriteCaret", Options.General.OverwriteCaret);
    ReadKeys(Store, Options.Display);

    // Each value of an element is read only when it is there.
    for (const std::string& Name : TEditorColElemOptionsList::CreationOrder()) {
        // Find gives no null here as long as no caller has renamed an element: CreationOrder and
        // the list are both built from the same default table.
        TEditorColElemOptions& Element = *Options.Colour.EditorColElemOptionsList.Find(Name);
        // The key is the element's name with its blanks kept, followed by the value's name, such
        // as "Reserved wordBackgroundColor"; saving must join them in the same way.
        ReadColourValue(Store, EditorColour, Name + "BackgroundColor", Element.Background);
        ReadColourValue(Store, EditorColour, Name + "ForegroundColor", Element.Foreground);
        ReadStyleBit(Store, Name + "FontStyleBold", fsBold, Element.FontStyle);
        ReadStyleBit(Store, Name + "FontStyleItalic", fsItalic, Element.FontStyle);
        ReadStyleBit(Store, Name + "FontStyleUnderline", fsUnderline, Element.FontStyle);
        if (ElementLoaded)
            ElementLoaded(Element);
    }

    TEqnGraphOptions& EqnGraph = Options.EqnGraph;
    ReadKeys(Store, EqnGraph);
    EqnGraph.SetSubFontPercentage(
        Store.ReadInteger(EquationViewer, "SubFontPercentage", EqnGraph.SubFontPercentage()));
    ReadColourValue(Store, EquationViewer, "BackgroundColor", EqnGraph.BackgroundColor);
    ReadColourValue(Store, EquationViewer, "ForegroundColor", EqnGraph.ForegroundColor);
}

void SaveEditorOptions(TSettingsStore& Store, const TEditorOptions& Options) {
    WriteKeys(Store, Options.General);
    Store.WriteInteger(EditorGeneral, "InsertCaret", Options.General.InsertCaret);
    Store.WriteInteger(EditorGeneral, "OverwriteCaret", Options.General.OverwriteCaret);
    WriteKeys(Store, Options.Display);

    for (const TEditorColElemOptions& Element : Options.Colour.EditorColElemOptionsList.Items()) {
        Store.WriteInteger(EditorColour, Element.Name + "BackgroundColor", Element.Background);
        Store.WriteInteger(EditorColour, Element.Name + "ForegroundColor", Element.Foreground);
        // Each style bit is saved as its own bool: a FontStyle of 3 gives bold true, italic true
        // and underline false. False must be written too, since ReadStyleBit clears a bit only
        // when it finds a value.
        Store.WriteBool(EditorColour, Element.Name + "FontStyleBold",
                        (Element.FontStyle & fsBold) != 0);
        Store.WriteBool(EditorColour, Element.Name + "FontStyleItalic",
                        (Element.FontStyle & fsItalic) != 0);
        Store.WriteBool(EditorColour, Element.Name + "FontStyleUnderline",
                        (Element.FontStyle & fsUnderline) != 0);
    }

    const TEqnGraphOptions& EqnGraph = Options.EqnGraph;
    WriteKeys(Store, EqnGraph);
    Store.WriteInteger(EquationViewer, "SubFontPercentage", EqnGraph.SubFontPercentage());
    Store.WriteInteger(EquationViewer, "BackgroundColor", EqnGraph.BackgroundColor);
    Store.WriteInteger(EquationViewer, "ForegroundColor", EqnGraph.ForegroundColor);
}

// The integrator is stored as a number and the tier as a name, so the present ones are first
// turned into that form to serve as defaults, and the result is turned back.
void LoadComputationOptions(const TSettingsStore& Store, TComputationOptions& Options) {
    Read(Store, ComputationGeneral, "AskForConfirmation", Options.General.AskForConfirmation);
    // The setters ignore what is not strictly positive, so a broken value keeps what was there.
    Options.General.SetDuration(
        Store.ReadFloat(ComputationGeneral, "Duration", Options.General.Duration()));
    Options.General.SetOutput(
        Store.ReadFloat(ComputationGeneral, "Output", Options.General.Output()));
    // A number that names no integrator runs as forward Euler, whatever was there.
    Options.Reaction.Integrator =
        IntegratorFromNumber(Store.ReadInteger(ComputationReaction, "Integrator",
                                               IntegratorNumber(Options.Reaction.Integrator)),
                             TIntegratorKind::ForwardEuler);
    Options.Reaction.SetTimeStep(
        Store.ReadFloat(ComputationReaction, "TimeStep", Options.Reaction.TimeStep()));
    Options.Reaction.SetRelativeTolerance(Store.ReadFloat(ComputationReaction, "RelativeTolerance",
                                                          Options.Reaction.RelativeTolerance()));
    Options.Reaction.SetAbsoluteTolerance(Store.ReadFloat(ComputationReaction, "AbsoluteTolerance",
                                                          Options.Reaction.AbsoluteTolerance()));
    // 0 (no limit) is a largest step too; a negative one keeps what was there.
    Options.Reaction.SetMaximumStep(
        Store.ReadFloat(ComputationReaction, "MaximumStep", Options.Reaction.MaximumStep()));
    // An unknown name keeps what was there.
    TierFromName(
        Store.ReadString(ComputationReaction, "Tier", std::string(TierName(Options.Reaction.Tier))),
        Options.Reaction.Tier);
}

void SaveComputationOptions(TSettingsStore& Store, const TComputationOptions& Options) {
    Store.WriteBool(ComputationGeneral, "AskForConfirmation", Options.General.AskForConfirmation);
    Store.WriteFloat(ComputationGeneral, "Duration", Options.General.Duration());
    Store.WriteFloat(ComputationGeneral, "Output", Options.General.Output());
    Store.WriteInteger(ComputationReaction, "Integrator",
                       IntegratorNumber(Options.Reaction.Integrator));
    Store.WriteFloat(ComputationReaction, "TimeStep", Options.Reaction.TimeStep());
    Store.WriteFloat(ComputationReaction, "RelativeTolerance",
                     Options.Reaction.RelativeTolerance());
    Store.WriteFloat(ComputationReaction, "AbsoluteTolerance",
                     Options.Reaction.AbsoluteTolerance());
    Store.WriteFloat(ComputationReaction, "MaximumStep", Options.Reaction.MaximumStep());
    Store.WriteString(ComputationReaction, "Tier", std::string(TierName(Options.Reaction.Tier)));
}

namespace {

// The section of a model file's run parameters: a 64-bit FNV-1a hash of its path keeps every
// file's section apart without putting the path's characters into a section name.
std::string ModelRunSection(const std::string& ModelFile) {
    // The starting value and the multiplier below are the standard 64-bit FNV-1a constants.
    // Together with the order, exclusive or first and multiplication second, they fix the section
    // names, so changing any of them would cut off the parameters already stored.
    uint64_t Hash = 14695981039346656037ull;
    // Reading the bytes as unsigned keeps those from 0x80 up from being sign-extended, which would
    // alter the upper bits of the hash and make it depend on the platform's char.
    for (const unsigned char C : ModelFile) {
        Hash ^= C;
        Hash *= 1099511628211ull;
    }
    static const char Digits[] = "0123456789abcdef";
    std::string Section = "RunParameters/";
    // Takes four bits at a time from the top, with Shift 60, 56 and so on down to 0. This always
    // gives 16 digits, leading zeros included, so the name has 14 + 16 = 30 characters.
    for (int Shift = 60; Shift >= 0; Shift -= 4)
        Section += Digits[(Hash >> Shift) & 15];
    return Section;
}

} // namespace

// False means that the section does not hold this file's path, and Parameters is then untouched.
// True means that it does, though single values may have been missing or refused and so kept what
// the caller put in.
bool LoadModelRunParameters(const TSettingsStore& Store, const std::string& ModelFile,
                            TRunParameters& Parameters) {
    const std::string Section = ModelRunSection(ModelFile);
    // Another file whose path has the same hash is not this one.
    if (Store.ReadString(Section, "File", {}) != ModelFile)
        return false;
    const auto Positive = [&](std::string_view Name, double& Value) {
        // The present value is the default, so a missing key changes nothing. Zero, negative
        // numbers and NaN fail the first test below, and infinity fails the second.
        const double Read = Store.ReadFloat(Section, Name, Value);
        if (Read > 0 && std::isfinite(Read))
            Value = Read;
    };
    Positive("Duration", Parameters.Duration);
    Positive("Output", Parameters.Output);
    Positive("TimeStep", Parameters.TimeStep);
    Positive("RelativeTolerance", Parameters.RelativeTolerance);
    Positive("AbsoluteTolerance", Parameters.AbsoluteTolerance);
    // Zero is let through, unlike above, because it means no limit on the step.
    if (const double Step = Store.ReadFloat(Section, "MaximumStep", Parameters.MaximumStep);
        Step >= 0 && std::isfinite(Step))
        Parameters.MaximumStep = Step;
    // A number that names no integrator keeps what was there.
    Parameters.Integrator = IntegratorFromNumber(
        Store.ReadInteger(Section, "Integrator", IntegratorNumber(Parameters.Integrator)),
        Parameters.Integrator);
    Parameters.Columns = Store.ReadString(Section, "Columns", Parameters.Columns);
    return true;
}

void SaveModelRunParameters(TSettingsStore& Store, const std::string& ModelFile,
                            const TRunParameters& Parameters) {
    const std::string Section = ModelRunSection(ModelFile);
    // The full path is stored beside the values so that loading can tell this file from another
    // with the same hash. Two such files share one section, which belongs to the one saved last.
    Store.WriteString(Section, "File", ModelFile);
    Store.WriteFloat(Section, "Duration", Parameters.Duration);
    Store.WriteFloat(Section, "Output", Parameters.Output);
    Store.WriteInteger(Section, "Integrator", IntegratorNumber(Parameters.Integrator));
    Store.WriteFloat(Section, "TimeStep", Parameters.TimeStep);
    Store.WriteFloat(Section, "RelativeTolerance", Parameters.RelativeTolerance);
    Store.WriteFloat(Section, "AbsoluteTolerance", Parameters.AbsoluteTolerance);
    Store.WriteFloat(Section, "MaximumStep", Parameters.MaximumStep);
    Store.WriteString(Section, "Columns", Parameters.Columns);
}
