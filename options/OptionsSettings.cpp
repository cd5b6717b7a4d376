#include "OptionsSettings.h"

#include "SimulationRun.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr std::string_view Internet = "Options/Internet";
constexpr std::string_view EditorGeneral = "Options/Editor/General";
constexpr std::string_view EditorDisplay = "Options/Editor/Display";
constexpr std::string_view EditorColour = "Options/Editor/Colour";
constexpr std::string_view EquationViewer = "Options/Editor/EquationViewer";
constexpr std::string_view ComputationGeneral = "Options/Computation/General";
constexpr std::string_view ComputationReaction = "Options/Computation/Reaction";

void Read(const TSettingsStore& Store, std::string_view Section, std::string_view Name, bool& Value) {
    Value = Store.ReadBool(Section, Name, Value);
}

void Read(const TSettingsStore& Store, std::string_view Section, std::string_view Name, int& Value) {
    Value = Store.ReadInteger(Section, Name, Value);
}

void Read(const TSettingsStore& Store, std::string_view Section, std::string_view Name, std::string& Value) {
    Value = Store.ReadString(Section, Name, Value);
}

void ReadCaret(const TSettingsStore& Store, std::string_view Name, uint8_t& Value) {
    const int Shape = Store.ReadInteger(EditorGeneral, Name, Value);
    if (Shape >= 0 && Shape <= 3)
        Value = static_cast<uint8_t>(Shape);
}

void ReadColourValue(const TSettingsStore& Store, std::string_view Section, std::string_view Name, TColour& Value) {
    if (const std::optional<TColour> Colour = ReadColour(Store, Section, Name))
        Value = *Colour;
}

void ReadStyleBit(const TSettingsStore& Store, const std::string& Name, uint8_t Bit, uint8_t& Style) {
    const std::optional<bool> On = Store.ReadBool(EditorColour, Name);
    if (!On)
        return;
    Style = *On ? Style | Bit : Style & ~Bit;
}

} // namespace

std::optional<TColour> ReadColour(const TSettingsStore& Store, std::string_view Section, std::string_view Name) {
    const std::optional<long long> Value = Store.ReadInteger(Section, Name);
    if (!Value || *Value < std::numeric_limits<int32_t>::min() || *Value > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<TColour>(static_cast<uint32_t>(*Value));
}

void LoadInternetOptions(const TSettingsStore& Store, TInternetOptions& Options) {
    Read(Store, Internet, "CheckForNewerVersionAtStartup", Options.CheckForNewerVersionAtStartup);
    Read(Store, Internet, "ConnectThroughProxyServer", Options.ConnectThroughProxyServer);
    Read(Store, Internet, "ProxyServer", Options.ProxyServer);
    Read(Store, Internet, "ProxyPort", Options.ProxyPort);
    Read(Store, Internet, "ProxyAuthenticationMethod", Options.ProxyAuthenticationMethod);
    if (Options.ProxyAuthenticationMethod != "Basic" && Options.ProxyAuthenticationMethod != "NTLM")
        Options.ProxyAuthenticationMethod = "Basic";
    Read(Store, Internet, "ProxyAuthenticationUsername", Options.ProxyAuthenticationUsername);
    Read(Store, Internet, "ProxyAuthenticationPassword", Options.ProxyAuthenticationPassword);
    Read(Store, Internet, "ProxyAuthenticationAskForPassword", Options.ProxyAuthenticationAskForPassword);
}

void SaveInternetOptions(TSettingsStore& Store, const TInternetOptions& Options) {
    Store.WriteBool(Internet, "CheckForNewerVersionAtStartup", Options.CheckForNewerVersionAtStartup);
    Store.WriteBool(Internet, "ConnectThroughProxyServer", Options.ConnectThroughProxyServer);
    Store.WriteString(Internet, "ProxyServer", Options.ProxyServer);
    Store.WriteInteger(Internet, "ProxyPort", Options.ProxyPort);
    Store.WriteString(Internet, "ProxyAuthenticationMethod", Options.ProxyAuthenticationMethod);
    Store.WriteString(Internet, "ProxyAuthenticationUsername", Options.ProxyAuthenticationUsername);
    Store.WriteString(Internet, "ProxyAuthenticationPassword", Options.ProxyAuthenticationPassword);
    Store.WriteBool(Internet, "ProxyAuthenticationAskForPassword", Options.ProxyAuthenticationAskForPassword);
}

void LoadEditorOptions(const TSettingsStore& Store, TEditorOptions& Options,
                       const std::function<void(const TEditorColElemOptions&)>& ElementLoaded) {
    TEditorGeneralOptions& General = Options.General;
    Read(Store, EditorGeneral, "InsertMode", General.InsertMode);
    Read(Store, EditorGeneral, "GroupUndo", General.GroupUndo);
    Read(Store, EditorGeneral, "CursorBeyondEOF", General.CursorBeyondEOF);
    Read(Store, EditorGeneral, "AutoIndentMode", General.AutoIndentMode);
    Read(Store, EditorGeneral, "SmartTabs", General.SmartTabs);
    Read(Store, EditorGeneral, "BackspaceUnindents", General.BackspaceUnindents);
    Read(Store, EditorGeneral, "ShowScrollHint", General.ShowScrollHint);
    ReadCaret(Store, "InsertCaret", General.InsertCaret);
    ReadCaret(Store, "OverwriteCaret", General.OverwriteCaret);
    Read(Store, EditorGeneral, "TabIndent", General.TabIndent);

    TEditorDisplayOptions& Display = Options.Display;
    Read(Store, EditorDisplay, "ShowRightMargin", Display.ShowRightMargin);
    Read(Store, EditorDisplay, "RightMargin", Display.RightMargin);
    Read(Store, EditorDisplay, "ShowGutter", Display.ShowGutter);
    Read(Store, EditorDisplay, "GutterWidth", Display.GutterWidth);
    Read(Store, EditorDisplay, "FontName", Display.FontName);
    Read(Store, EditorDisplay, "FontSize", Display.FontSize);

    // Each value of an element is read only when it is there.
    for (const std::string& Name : TEditorColElemOptionsList::CreationOrder()) {
        TEditorColElemOptions& Element = *Options.Colour.EditorColElemOptionsList.Find(Name);
        ReadColourValue(Store, EditorColour, Name + "BackgroundColor", Element.Background);
        ReadColourValue(Store, EditorColour, Name + "ForegroundColor", Element.Foreground);
        ReadStyleBit(Store, Name + "FontStyleBold", fsBold, Element.FontStyle);
        ReadStyleBit(Store, Name + "FontStyleItalic", fsItalic, Element.FontStyle);
        ReadStyleBit(Store, Name + "FontStyleUnderline", fsUnderline, Element.FontStyle);
        if (ElementLoaded)
            ElementLoaded(Element);
    }

    TEqnGraphOptions& EqnGraph = Options.EqnGraph;
    Read(Store, EquationViewer, "OptimisedFontSize", EqnGraph.OptimisedFontSize);
    Read(Store, EquationViewer, "UseUnderscoreForSub", EqnGraph.UseUnderscoreForSub);
    Read(Store, EquationViewer, "UseGreekSymbols", EqnGraph.UseGreekSymbols);
    Read(Store, EquationViewer, "FontSize", EqnGraph.FontSize);
    EqnGraph.SetSubFontPercentage(Store.ReadInteger(EquationViewer, "SubFontPercentage", EqnGraph.SubFontPercentage()));
    ReadColourValue(Store, EquationViewer, "BackgroundColor", EqnGraph.BackgroundColor);
    ReadColourValue(Store, EquationViewer, "ForegroundColor", EqnGraph.ForegroundColor);
}

void SaveEditorOptions(TSettingsStore& Store, const TEditorOptions& Options) {
    const TEditorGeneralOptions& General = Options.General;
    Store.WriteBool(EditorGeneral, "InsertMode", General.InsertMode);
    Store.WriteBool(EditorGeneral, "GroupUndo", General.GroupUndo);
    Store.WriteBool(EditorGeneral, "CursorBeyondEOF", General.CursorBeyondEOF);
    Store.WriteBool(EditorGeneral, "AutoIndentMode", General.AutoIndentMode);
    Store.WriteBool(EditorGeneral, "SmartTabs", General.SmartTabs);
    Store.WriteBool(EditorGeneral, "BackspaceUnindents", General.BackspaceUnindents);
    Store.WriteBool(EditorGeneral, "ShowScrollHint", General.ShowScrollHint);
    Store.WriteInteger(EditorGeneral, "InsertCaret", General.InsertCaret);
    Store.WriteInteger(EditorGeneral, "OverwriteCaret", General.OverwriteCaret);
    Store.WriteInteger(EditorGeneral, "TabIndent", General.TabIndent);

    const TEditorDisplayOptions& Display = Options.Display;
    Store.WriteBool(EditorDisplay, "ShowRightMargin", Display.ShowRightMargin);
    Store.WriteInteger(EditorDisplay, "RightMargin", Display.RightMargin);
    Store.WriteBool(EditorDisplay, "ShowGutter", Display.ShowGutter);
    Store.WriteInteger(EditorDisplay, "GutterWidth", Display.GutterWidth);
    Store.WriteString(EditorDisplay, "FontName", Display.FontName);
    Store.WriteInteger(EditorDisplay, "FontSize", Display.FontSize);

    for (const TEditorColElemOptions& Element : Options.Colour.EditorColElemOptionsList.Items()) {
        Store.WriteInteger(EditorColour, Element.Name + "BackgroundColor", Element.Background);
        Store.WriteInteger(EditorColour, Element.Name + "ForegroundColor", Element.Foreground);
        Store.WriteBool(EditorColour, Element.Name + "FontStyleBold", (Element.FontStyle & fsBold) != 0);
        Store.WriteBool(EditorColour, Element.Name + "FontStyleItalic", (Element.FontStyle & fsItalic) != 0);
        Store.WriteBool(EditorColour, Element.Name + "FontStyleUnderline", (Element.FontStyle & fsUnderline) != 0);
    }

    const TEqnGraphOptions& EqnGraph = Options.EqnGraph;
    Store.WriteBool(EquationViewer, "OptimisedFontSize", EqnGraph.OptimisedFontSize);
    Store.WriteBool(EquationViewer, "UseUnderscoreForSub", EqnGraph.UseUnderscoreForSub);
    Store.WriteBool(EquationViewer, "UseGreekSymbols", EqnGraph.UseGreekSymbols);
    Store.WriteInteger(EquationViewer, "FontSize", EqnGraph.FontSize);
    Store.WriteInteger(EquationViewer, "SubFontPercentage", EqnGraph.SubFontPercentage());
    Store.WriteInteger(EquationViewer, "BackgroundColor", EqnGraph.BackgroundColor);
    Store.WriteInteger(EquationViewer, "ForegroundColor", EqnGraph.ForegroundColor);
}

void LoadComputationOptions(const TSettingsStore& Store, TComputationOptions& Options) {
    Read(Store, ComputationGeneral, "AskForConfirmation", Options.General.AskForConfirmation);
    // The setters ignore what is not strictly positive, so a broken value keeps what was there.
    Options.General.SetDuration(Store.ReadFloat(ComputationGeneral, "Duration", Options.General.Duration()));
    Options.General.SetOutput(Store.ReadFloat(ComputationGeneral, "Output", Options.General.Output()));
    Read(Store, ComputationReaction, "Integrator", Options.Reaction.Integrator);
    Options.Reaction.SetTimeStep(Store.ReadFloat(ComputationReaction, "TimeStep", Options.Reaction.TimeStep()));
    Options.Reaction.SetRelativeTolerance(
        Store.ReadFloat(ComputationReaction, "RelativeTolerance", Options.Reaction.RelativeTolerance()));
    Options.Reaction.SetAbsoluteTolerance(
        Store.ReadFloat(ComputationReaction, "AbsoluteTolerance", Options.Reaction.AbsoluteTolerance()));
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
    Store.WriteInteger(ComputationReaction, "Integrator", Options.Reaction.Integrator);
    Store.WriteFloat(ComputationReaction, "TimeStep", Options.Reaction.TimeStep());
    Store.WriteFloat(ComputationReaction, "RelativeTolerance", Options.Reaction.RelativeTolerance());
    Store.WriteFloat(ComputationReaction, "AbsoluteTolerance", Options.Reaction.AbsoluteTolerance());
    Store.WriteFloat(ComputationReaction, "MaximumStep", Options.Reaction.MaximumStep());
    Store.WriteString(ComputationReaction, "Tier", std::string(TierName(Options.Reaction.Tier)));
}

namespace {

// The section of a model file's run parameters: a 64-bit FNV-1a hash of its path keeps every
// file's section apart without putting the path's characters into a section name.
std::string ModelRunSection(const std::string& ModelFile) {
    uint64_t Hash = 14695981039346656037ull;
    for (const unsigned char C : ModelFile) {
        Hash ^= C;
        Hash *= 1099511628211ull;
    }
    static const char Digits[] = "0123456789abcdef";
    std::string Section = "RunParameters/";
    for (int Shift = 60; Shift >= 0; Shift -= 4)
        Section += Digits[(Hash >> Shift) & 15];
    return Section;
}

} // namespace

bool LoadModelRunParameters(const TSettingsStore& Store, const std::string& ModelFile, TRunParameters& Parameters) {
    const std::string Section = ModelRunSection(ModelFile);
    // Another file whose path has the same hash is not this one.
    if (Store.ReadString(Section, "File", {}) != ModelFile)
        return false;
    const auto Positive = [&](std::string_view Name, double& Value) {
        const double Read = Store.ReadFloat(Section, Name, Value);
        if (Read > 0 && std::isfinite(Read))
            Value = Read;
    };
    Positive("Duration", Parameters.Duration);
    Positive("Output", Parameters.Output);
    Positive("TimeStep", Parameters.TimeStep);
    Positive("RelativeTolerance", Parameters.RelativeTolerance);
    Positive("AbsoluteTolerance", Parameters.AbsoluteTolerance);
    if (const double Step = Store.ReadFloat(Section, "MaximumStep", Parameters.MaximumStep); Step >= 0 && std::isfinite(Step))
        Parameters.MaximumStep = Step;
    if (const int Integrator = Store.ReadInteger(Section, "Integrator", Parameters.Integrator);
        Integrator >= 0 && Integrator <= AdaptiveIntegratorNumber)
        Parameters.Integrator = Integrator;
    Parameters.Columns = Store.ReadString(Section, "Columns", Parameters.Columns);
    return true;
}

void SaveModelRunParameters(TSettingsStore& Store, const std::string& ModelFile, const TRunParameters& Parameters) {
    const std::string Section = ModelRunSection(ModelFile);
    Store.WriteString(Section, "File", ModelFile);
    Store.WriteFloat(Section, "Duration", Parameters.Duration);
    Store.WriteFloat(Section, "Output", Parameters.Output);
    Store.WriteInteger(Section, "Integrator", Parameters.Integrator);
    Store.WriteFloat(Section, "TimeStep", Parameters.TimeStep);
    Store.WriteFloat(Section, "RelativeTolerance", Parameters.RelativeTolerance);
    Store.WriteFloat(Section, "AbsoluteTolerance", Parameters.AbsoluteTolerance);
    Store.WriteFloat(Section, "MaximumStep", Parameters.MaximumStep);
    Store.WriteString(Section, "Columns", Parameters.Columns);
}
