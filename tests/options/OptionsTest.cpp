/*
 * Checks how options travel between their structs and a settings store, which holds text values
 * under path-like keys. Loading changes a struct in place, and a value that is absent or cannot be
 * read leaves its field alone, so the defaults come from the structs and not from the store. Tests
 * therefore start from defaults or from known values and look at what the load changed. Saving is
 * checked both by loading again and by reading the stored text. The last tests cover run
 * parameters, which are kept for each model by its name, and the numbers that stand for
 * integrators.
 */
#include "OptionsSettings.h"
#include "SimulationRun.h"

#include <gtest/gtest.h>

namespace {

struct TAllOptions {
    TInternetOptions Internet;
    TEditorOptions Editor;
    TComputationOptions Computation;
};

// Starts from newly made options, so whatever the store lacks comes back as its default.
TAllOptions Load(const TSettingsStore& Store) {
    TAllOptions Options;
    LoadInternetOptions(Store, Options.Internet);
    LoadEditorOptions(Store, Options.Editor);
    LoadComputationOptions(Store, Options.Computation);
    return Options;
}

// The three groups share one store without meeting, since their keys begin with Options/Internet,
// Options/Editor and Options/Computation.
void Save(TSettingsStore& Store, const TAllOptions& Options) {
    SaveInternetOptions(Store, Options.Internet);
    SaveEditorOptions(Store, Options.Editor);
    SaveComputationOptions(Store, Options.Computation);
}

} // namespace

TEST(Options, AnEmptyStoreGivesEveryDefault) {
    const TMemorySettingsStore Store;
    const TAllOptions Options = Load(Store);
    const TInternetOptions& Internet = Options.Internet;
    EXPECT_TRUE(Internet.CheckForNewerVersionAtStartup);
    EXPECT_FALSE(Internet.ConnectThroughProxyServer);
    EXPECT_EQ(Internet.ProxyServer, "");
    EXPECT_EQ(Internet.ProxyPort, 8080);
    EXPECT_EQ(Internet.ProxyAuthenticationMethod, "Basic");
    EXPECT_EQ(Internet.ProxyAuthenticationUsername, "");
    EXPECT_EQ(Internet.ProxyAuthenticationPassword, "");
    EXPECT_FALSE(Internet.ProxyAuthenticationAskForPassword);

    const TEditorGeneralOptions& General = Options.Editor.General;
    for (bool On : {General.InsertMode, General.GroupUndo, General.AutoIndentMode,
                    General.SmartTabs, General.BackspaceUnindents, General.ShowScrollHint})
        EXPECT_TRUE(On);
    EXPECT_FALSE(General.CursorBeyondEOF);
    EXPECT_EQ(General.InsertCaret, 0);
    EXPECT_EQ(General.OverwriteCaret, 3);
    EXPECT_EQ(General.TabIndent, 3);
    const TEditorDisplayOptions& Display = Options.Editor.Display;
    EXPECT_TRUE(Display.ShowRightMargin);
    EXPECT_TRUE(Display.ShowGutter);
    EXPECT_EQ(Display.RightMargin, 80);
    EXPECT_EQ(Display.GutterWidth, 17);
    EXPECT_EQ(Display.FontName, "Lucida Console");
    EXPECT_EQ(Display.FontSize, 10);
    const TEqnGraphOptions& EqnGraph = Options.Editor.EqnGraph;
    EXPECT_TRUE(EqnGraph.OptimisedFontSize && EqnGraph.UseUnderscoreForSub &&
                EqnGraph.UseGreekSymbols);
    EXPECT_EQ(EqnGraph.FontSize, 10);
    EXPECT_EQ(EqnGraph.SubFontPercentage(), 50);
    EXPECT_EQ(EqnGraph.BackgroundColor, 0x80000005u);
    EXPECT_EQ(EqnGraph.ForegroundColor, 0x80000008u);

    const TComputationOptions& Computation = Options.Computation;
    EXPECT_TRUE(Computation.General.AskForConfirmation);
    // Duration, output and time step are read through methods because their setters can refuse a
    // value. The comparisons are exact: the time step must be the very double that 0.01 gives.
    EXPECT_EQ(Computation.General.Duration(), 1000);
    EXPECT_EQ(Computation.General.Output(), 1);
    EXPECT_EQ(Computation.Reaction.Integrator, TIntegratorKind::ForwardEuler);
    EXPECT_EQ(Computation.Reaction.TimeStep(), 0.01);
    EXPECT_EQ(Computation.Reaction.Tier, TTier::Auto);
}

TEST(Options, TheColourElementsAndTheirDefaults) {
    // Plain colours have red in the lowest byte and blue in the third: navy is 0x00800000, maroon
    // 0x00000080 and red 0x000000FF. System colours such as window text have the top bit set
    // instead.
    struct TCase {
        const char* Name;
        uint8_t Style;
        TColour Foreground, Background;
    };
    // Window text 0x80000008, window 0x80000005, navy, maroon, white, red, highlight (text),
    // button face, info background.
    const TCase Cases[] = {
        {"Default", 0, 0x80000008, 0x80000005},
        {"Reserved word", fsBold, 0x80000008, 0x80000005},
        {"Extra info", fsItalic, 0x00800000, 0x80000005},
        {"Error line", 0, 0x00FFFFFF, 0x00000080},
        {"Selected text", 0, 0x8000000E, 0x8000000D},
        {"Right margin", 0, 0x000000FF, 0x80000005},
        {"Gutter", 0, 0x80000008, 0x8000000F},
        {"Scroll hint", 0, 0x80000008, 0x80000018},
    };
    const TEditorColElemOptionsList List;
    ASSERT_EQ(List.Items().size(), 8u);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Find returns null for an unknown name, so the pointer is checked with ASSERT before its
        // fields are read. A name has to match in full and in case, as the two failed lookups
        // after the loop show.
        const TEditorColElemOptions* Element = List.Find(Case.Name);
        ASSERT_NE(Element, nullptr);
        EXPECT_EQ(Element->FontStyle, Case.Style);
        EXPECT_EQ(Element->Foreground, Case.Foreground);
        EXPECT_EQ(Element->Background, Case.Background);
    }
    EXPECT_EQ(List.Find("default"), nullptr);
    EXPECT_EQ(List.Find("Scroll"), nullptr);
    // Sorted by name, whatever the order they were made in.
    EXPECT_EQ(List.Items().front().Name, "Default");
    // "Default" is first in both orders, so it is the last element that tells them apart. By name
    // "Selected text" follows "Scroll hint", as e comes after c; in creation order "Scroll hint"
    // is last.
    EXPECT_EQ(List.Items().back().Name, "Selected text");
    EXPECT_EQ(TEditorColElemOptionsList::CreationOrder().front(), "Default");
    EXPECT_EQ(TEditorColElemOptionsList::CreationOrder().back(), "Scroll hint");
}

TEST(Options, EveryOptionRoundTripsThroughTheStore) {
    // The values set here differ from the defaults checked above, so a field lost in saving or
    // loading shows up with its default.
    TAllOptions Changed;
    Changed.Internet = {false,  true, "proxy.example.org",   3128,
                        "NTLM", "jo", "zym-protected:1:abc", true};
    TEditorGeneralOptions& General = Changed.Editor.General;
    // Set by position, like the Internet and display options, so a change in the order of the
    // struct's members changes what each value means.
    General = {false, false, true, false, false, false, false, 2, 1, 8};
    Changed.Editor.Display = {false, 72, false, 30, "DejaVu Sans Mono", 13};
    for (TEditorColElemOptions& Element : Changed.Editor.Colour.EditorColElemOptionsList.Items()) {
        // The values come from the length of the name. "Extra info" has 10 characters, which gives
        // background 0x00123460, foreground 0x8000001A and style 10 % 8 = 2. The remainder keeps
        // the style below 8, within the three flags that are stored for bold, italic and
        // underline.
        Element.Background = 0x00123456 + Element.Name.size();
        Element.Foreground = 0x80000010 + Element.Name.size();
        Element.FontStyle = static_cast<uint8_t>(Element.Name.size() % 8);
    }
    TEqnGraphOptions& EqnGraph = Changed.Editor.EqnGraph;
    EqnGraph.OptimisedFontSize = false;
    EqnGraph.UseUnderscoreForSub = false;
    EqnGraph.UseGreekSymbols = false;
    EqnGraph.FontSize = 21;
    EqnGraph.SetSubFontPercentage(70);
    EqnGraph.BackgroundColor = 0x00FFFFFF;
    EqnGraph.ForegroundColor = 0x00000000;
    Changed.Computation.General.AskForConfirmation = false;
    // As a double the sum is 0.30000000000000004, which takes 17 digits to write. Stored with
    // fewer it would come back as 0.3, another double, and the exact comparison below would fail.
    Changed.Computation.General.SetDuration(0.1 + 0.2); // not a short decimal
    Changed.Computation.General.SetOutput(2.5e-3);
    Changed.Computation.Reaction.Integrator = TIntegratorKind::CVODE;
    Changed.Computation.Reaction.SetTimeStep(1e-5);
    Changed.Computation.Reaction.SetRelativeTolerance(1e-9);
    Changed.Computation.Reaction.SetAbsoluteTolerance(3e-8);
    Changed.Computation.Reaction.SetMaximumStep(0.25);
    Changed.Computation.Reaction.Tier = TTier::Optimised;

    TMemorySettingsStore Store;
    Save(Store, Changed);
    const TAllOptions Loaded = Load(Store);
    const TInternetOptions& Internet = Loaded.Internet;
    EXPECT_FALSE(Internet.CheckForNewerVersionAtStartup);
    EXPECT_TRUE(Internet.ConnectThroughProxyServer);
    EXPECT_EQ(Internet.ProxyServer, "proxy.example.org");
    EXPECT_EQ(Internet.ProxyPort, 3128);
    EXPECT_EQ(Internet.ProxyAuthenticationMethod, "NTLM");
    EXPECT_EQ(Internet.ProxyAuthenticationUsername, "jo");
    EXPECT_EQ(Internet.ProxyAuthenticationPassword, "zym-protected:1:abc");
    EXPECT_TRUE(Internet.ProxyAuthenticationAskForPassword);
    const TEditorGeneralOptions& LoadedGeneral = Loaded.Editor.General;
    // Compares ten fields at once with General, which still refers to the struct that was saved. A
    // field added to the struct is covered only when it is added on both sides.
    EXPECT_EQ(std::tie(LoadedGeneral.InsertMode, LoadedGeneral.GroupUndo,
                       LoadedGeneral.CursorBeyondEOF, LoadedGeneral.AutoIndentMode,
                       LoadedGeneral.SmartTabs, LoadedGeneral.BackspaceUnindents,
                       LoadedGeneral.ShowScrollHint, LoadedGeneral.InsertCaret,
                       LoadedGeneral.OverwriteCaret, LoadedGeneral.TabIndent),
              std::tie(General.InsertMode, General.GroupUndo, General.CursorBeyondEOF,
                       General.AutoIndentMode, General.SmartTabs, General.BackspaceUnindents,
                       General.ShowScrollHint, General.InsertCaret, General.OverwriteCaret,
                       General.TabIndent));
    const TEditorDisplayOptions& Display = Loaded.Editor.Display;
    EXPECT_EQ(std::tie(Display.ShowRightMargin, Display.RightMargin, Display.ShowGutter,
                       Display.GutterWidth, Display.FontName, Display.FontSize),
              std::make_tuple(false, 72, false, 30, std::string("DejaVu Sans Mono"), 13));
    EXPECT_EQ(Loaded.Editor.Colour.EditorColElemOptionsList,
              Changed.Editor.Colour.EditorColElemOptionsList);
    const TEqnGraphOptions& LoadedEqnGraph = Loaded.Editor.EqnGraph;
    // A single switch that is still on makes the whole expression true, so all three must have
    // been loaded as off.
    EXPECT_FALSE(LoadedEqnGraph.OptimisedFontSize || LoadedEqnGraph.UseUnderscoreForSub ||
                 LoadedEqnGraph.UseGreekSymbols);
    EXPECT_EQ(LoadedEqnGraph.FontSize, 21);
    EXPECT_EQ(LoadedEqnGraph.SubFontPercentage(), 70);
    EXPECT_EQ(LoadedEqnGraph.BackgroundColor, 0x00FFFFFFu);
    EXPECT_EQ(LoadedEqnGraph.ForegroundColor, 0u);
    const TComputationOptions& Computation = Loaded.Computation;
    EXPECT_FALSE(Computation.General.AskForConfirmation);
    EXPECT_EQ(Computation.General.Duration(), 0.1 + 0.2);
    EXPECT_EQ(Computation.General.Output(), 2.5e-3);
    EXPECT_EQ(Computation.Reaction.Integrator, TIntegratorKind::CVODE);
    EXPECT_EQ(Computation.Reaction.TimeStep(), 1e-5);
    EXPECT_EQ(Computation.Reaction.RelativeTolerance(), 1e-9);
    EXPECT_EQ(Computation.Reaction.AbsoluteTolerance(), 3e-8);
    EXPECT_EQ(Computation.Reaction.MaximumStep(), 0.25);
    EXPECT_EQ(Computation.Reaction.Tier, TTier::Optimised);
}

TEST(Options, TheStoredValuesHaveTheNamesAndFormsOfTheSettings) {
    TMemorySettingsStore Store;
    // Saves untouched options, which shows that defaults are written too and not left out of the
    // store.
    Save(Store, TAllOptions());
    // Stored settings are found again by these keys, so after a change of name the old values
    // would no longer be read. An element's name is joined to the property with nothing between
    // them, as in "Reserved wordBackgroundColor". Colours are unsigned decimals: maroon, 0x80, is
    // 128 and navy, 0x00800000, is 8388608.
    const std::pair<const char*, const char*> Expected[] = {
        {"Options/Internet/ProxyPort", "8080"},
        {"Options/Internet/ProxyAuthenticationMethod", "Basic"},
        {"Options/Editor/General/OverwriteCaret", "3"},
        {"Options/Editor/Display/FontName", "Lucida Console"},
        {"Options/Editor/Colour/Reserved wordBackgroundColor", "2147483653"}, // 0x80000005
        {"Options/Editor/Colour/Reserved wordFontStyleBold", "true"},
        {"Options/Editor/Colour/Error lineBackgroundColor", "128"},
        {"Options/Editor/Colour/Extra infoForegroundColor", "8388608"},
        {"Options/Editor/EquationViewer/SubFontPercentage", "50"},
        {"Options/Computation/General/Duration", "1000"},
        {"Options/Computation/Reaction/TimeStep", "0.01"},
        {"Options/Computation/Reaction/MaximumStep", "0"},
        {"Options/Computation/Reaction/Tier", "auto"},
    };
    for (const auto& [Key, Value] : Expected)
        EXPECT_EQ(Store.Values[Key], Value) << Key;
    // Five values for each of the eight elements.
    int ColourValues = 0;
    // starts_with gives a bool, which adds 1 for a colour key and 0 for another. The five values
    // are background, foreground, bold, italic and underline, so 8 * 5 = 40.
    for (const auto& Entry : Store.Values)
        ColourValues += Entry.first.starts_with("Options/Editor/Colour/");
    EXPECT_EQ(ColourValues, 40);
}

TEST(Options, AColourElementStoredInPartChangesOnlyThatPart) {
    TMemorySettingsStore Store;
    Store.Values["Options/Editor/Colour/Reserved wordBackgroundColor"] = "255";
    // "Extra info" is italic by default. The two stored flags set underline and clear italic,
    // while bold is not stored and stays off, which leaves fsUnderline alone.
    Store.Values["Options/Editor/Colour/Extra infoFontStyleUnderline"] = "true";
    Store.Values["Options/Editor/Colour/Extra infoFontStyleItalic"] = "false";
    // A value written as a signed 32-bit integer is the same colour.
    Store.Values["Options/Editor/Colour/GutterBackgroundColor"] = "-2147483633";
    std::vector<std::string> Applied;
    TEditorOptions Options;
    LoadEditorOptions(Store, Options, [&](const TEditorColElemOptions& Element) {
        Applied.push_back(Element.Name);
    });
    const TEditorColElemOptionsList& List = Options.Colour.EditorColElemOptionsList;
    const TEditorColElemOptions& Reserved = *List.Find("Reserved word");
    EXPECT_EQ(Reserved.Background, 0x000000FFu);
    EXPECT_EQ(Reserved.Foreground, Colours::WindowText);
    EXPECT_EQ(Reserved.FontStyle, fsBold);
    EXPECT_EQ(List.Find("Extra info")->FontStyle, fsUnderline);
    EXPECT_EQ(List.Find("Extra info")->Foreground, Colours::Navy);
    // Stored as -2147483633; adding 2^32 gives 2147483663, which is 0x8000000F.
    EXPECT_EQ(List.Find("Gutter")->Background, Colours::ButtonFace);
    for (const char* Name :
         {"Default", "Error line", "Selected text", "Right margin", "Scroll hint"})
        EXPECT_EQ(*List.Find(Name), TEditorColElemOptionsList::Default(Name)) << Name;
    // The callback is expected for all eight elements, also those with nothing stored, and in
    // creation order, not in the sorted order of the list.
    EXPECT_EQ(Applied, TEditorColElemOptionsList::CreationOrder());
}

TEST(Options, ValuesThatBreakTheRulesKeepWhatWasThere) {
    TMemorySettingsStore Store;
    // Some of these texts do not fit their type, such as "fast" and "maybe". Others are well
    // formed but outside the permitted range, such as a duration of 0, an output of -1 or 95
    // percent. The port is too large for a 32-bit integer, and 4294967296 is 2^32, one more than
    // the largest 32-bit colour.
    const std::pair<const char*, const char*> Broken[] = {
        {"Options/Computation/General/Duration", "0"},
        {"Options/Computation/General/Output", "-1"},
        {"Options/Computation/Reaction/TimeStep", "fast"},
        {"Options/Computation/Reaction/Tier", "fastest"},
        {"Options/Editor/EquationViewer/SubFontPercentage", "95"},
        {"Options/Editor/General/InsertCaret", "7"},
        {"Options/Editor/General/TabIndent", "3x"},
        {"Options/Editor/Display/ShowGutter", "maybe"},
        {"Options/Internet/ProxyAuthenticationMethod", "Kerberos"},
        {"Options/Internet/ProxyPort", "99999999999"},
        {"Options/Editor/Colour/DefaultBackgroundColor", "4294967296"},
    };
    for (const auto& [Key, Value] : Broken)
        Store.Values[Key] = Value;
    // Load starts from defaults, so what was there is the default, and that is what each check
    // below expects.
    const TAllOptions Options = Load(Store);
    EXPECT_EQ(Options.Computation.General.Duration(), 1000);
    EXPECT_EQ(Options.Computation.General.Output(), 1);
    EXPECT_EQ(Options.Computation.Reaction.TimeStep(), 0.01);
    EXPECT_EQ(Options.Computation.Reaction.Tier, TTier::Auto);
    EXPECT_EQ(Options.Editor.EqnGraph.SubFontPercentage(), 50);
    EXPECT_EQ(Options.Editor.General.InsertCaret, 0);
    EXPECT_EQ(Options.Editor.General.TabIndent, 3);
    EXPECT_TRUE(Options.Editor.Display.ShowGutter);
    EXPECT_EQ(Options.Internet.ProxyAuthenticationMethod, "Basic");
    EXPECT_EQ(Options.Internet.ProxyPort, 8080);
    EXPECT_EQ(Options.Editor.Colour.EditorColElemOptionsList.Find("Default")->Background,
              Colours::Window);
}

TEST(Options, CVODEsLargestStepIsStoredBesideTheTolerances) {
    // 0 (no limit) by default; 0 and positive values are read, anything else keeps what was there.
    EXPECT_EQ(TComputationOptions().Reaction.MaximumStep(), 0);
    const struct {
        const char* Stored;
        double Loaded;
    } Cases[] = {{"0.5", 0.5},  {"0", 0},      {"2e-3", 2e-3}, {"-1", 0.75},
                 {"inf", 0.75}, {"nan", 0.75}, {"fast", 0.75}, {"", 0.75}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Stored);
        TMemorySettingsStore Store;
        Store.Values["Options/Computation/Reaction/MaximumStep"] = Case.Stored;
        TComputationOptions Options;
        // 0.75 is neither the default nor one of the stored values, so it remains only if the load
        // left the field alone. "inf" and "nan" are refused although common number parsers such as
        // strtod accept them.
        Options.Reaction.SetMaximumStep(0.75);
        LoadComputationOptions(Store, Options);
        EXPECT_EQ(Options.Reaction.MaximumStep(), Case.Loaded);
    }
    // No limit is written as 0.
    TComputationOptions Unlimited;
    // 0 is a proper value here, unlike for the duration, where a stored 0 is refused.
    Unlimited.Reaction.SetMaximumStep(0);
    TMemorySettingsStore Store;
    SaveComputationOptions(Store, Unlimited);
    EXPECT_EQ(Store.Values["Options/Computation/Reaction/MaximumStep"], "0");
}

TEST(Options, TheSubFontPercentageTakesOnlyTenToNinety) {
    TEqnGraphOptions Options;
    // One object goes through all the cases, so each result builds on the one before. A refused
    // value is dropped, not moved to the nearest limit: 9 leaves the default 50, 91 leaves 90, and
    // -50 also leaves 90 and not 10. The first pair is spelled out to give the list its type.
    for (const auto& [Value, Kept] :
         {std::pair{9, 50}, {10, 10}, {90, 90}, {91, 90}, {-50, 90}, {40, 40}}) {
        Options.SetSubFontPercentage(Value);
        EXPECT_EQ(Options.SubFontPercentage(), Kept) << Value;
    }
}

// The parameters confirmed for a model come back for that model only; one never run keeps what
// it was given (the options'); values a run would refuse are not taken.
TEST(Options, RunParametersAreRememberedPerModel) {
    TMemorySettingsStore Store;
    TRunParameters Confirmed{50, 0.1, 0.005, TIntegratorKind::CVODE, 1e-6, 1e-8, 0.2};
    Confirmed.Columns = "states";
    SaveModelRunParameters(Store, "models/lr.cellml", Confirmed);

    TRunParameters Read;
    ASSERT_TRUE(LoadModelRunParameters(Store, "models/lr.cellml", Read));
    EXPECT_EQ(Read.Duration, 50);
    EXPECT_EQ(Read.Output, 0.1);
    EXPECT_EQ(Read.TimeStep, 0.005);
    EXPECT_EQ(Read.Integrator, TIntegratorKind::CVODE);
    EXPECT_EQ(Read.RelativeTolerance, 1e-6);
    EXPECT_EQ(Read.AbsoluteTolerance, 1e-8);
    EXPECT_EQ(Read.MaximumStep, 0.2);
    EXPECT_EQ(Read.Columns, "states");

    // For a model name that was never saved the load returns false and changes nothing, so the
    // caller's duration of 7 stays.
    TRunParameters Other{7};
    EXPECT_FALSE(LoadModelRunParameters(Store, "models/other.cellml", Other));
    EXPECT_EQ(Other.Duration, 7);

    // A broken or refused value keeps what was there.
    for (auto& [Key, Value] : Store.Values) {
        // Keys are matched by their ending, so the test does not depend on how the model name is
        // written into them. -3 is a number but no valid duration, 9 names no integrator, and
        // "abc" is no number at all.
        if (Key.ends_with("/Duration"))
            Value = "-3";
        if (Key.ends_with("/Integrator"))
            Value = "9";
        if (Key.ends_with("/Output"))
            Value = "abc";
    }
    // 7 and 2 differ from the saved 50 and 0.1, so a kept value can be told from a loaded one. The
    // load still returns true: the model is known, and a refused value does not count as failure.
    TRunParameters Kept{7, 2};
    ASSERT_TRUE(LoadModelRunParameters(Store, "models/lr.cellml", Kept));
    EXPECT_EQ(Kept.Duration, 7);
    EXPECT_EQ(Kept.Output, 2);
    EXPECT_EQ(Kept.Integrator, TIntegratorKind::ForwardEuler);
    // The time step was left intact in the store and is still read, so broken values do not stop
    // the others from loading.
    EXPECT_EQ(Kept.TimeStep, 0.005);
}

// The integrator is kept as its number, the same number as ever. The computation options run
// one that names no integrator as forward Euler; a model's parameters keep what they had.
TEST(Options, IntegratorNumbersThatNameNone) {
    TComputationOptions Options;
    Options.Reaction.Integrator = TIntegratorKind::RungeKutta4;
    TMemorySettingsStore Store;
    SaveComputationOptions(Store, Options);
    // The number is part of the stored form: with other enum values, settings already stored would
    // select another integrator.
    EXPECT_EQ(Store.Values["Options/Computation/Reaction/Integrator"], "2");
    const TRunParameters Confirmed{1, 1, 1, TIntegratorKind::RungeKutta2};
    SaveModelRunParameters(Store, "m.cellml", Confirmed);
    // The model's key is found by its prefix and ending. Keeping a pointer to its text lets the
    // loop below replace the value in place without spelling out the key.
    std::string* ModelIntegrator = nullptr;
    for (auto& [Key, Value] : Store.Values)
        if (Key.starts_with("RunParameters/") && Key.ends_with("/Integrator"))
            ModelIntegrator = &Value;
    ASSERT_NE(ModelIntegrator, nullptr);
    EXPECT_EQ(*ModelIntegrator, "1");

    // The two targets start from different integrators, so falling back and keeping can be told
    // apart. For "4" the options go from CVODE to forward Euler, while the model stays with
    // 4th-order Runge-Kutta. 259 must not be cut to one byte, which would turn it into 3 and so
    // into CVODE.
    const struct {
        const char* Stored;
        TIntegratorKind Options; // from CVODE
        TIntegratorKind Model;   // from 4th-order Runge-Kutta
    } Cases[] = {
        {"0", TIntegratorKind::ForwardEuler, TIntegratorKind::ForwardEuler},
        {"1", TIntegratorKind::RungeKutta2, TIntegratorKind::RungeKutta2},
        {"3", TIntegratorKind::CVODE, TIntegratorKind::CVODE},
        {"4", TIntegratorKind::ForwardEuler, TIntegratorKind::RungeKutta4},
        {"-1", TIntegratorKind::ForwardEuler, TIntegratorKind::RungeKutta4},
        {"259", TIntegratorKind::ForwardEuler, TIntegratorKind::RungeKutta4}, // 3 modulo 256
        {"abc", TIntegratorKind::CVODE, TIntegratorKind::RungeKutta4}, // no number: nothing read
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Stored);
        Store.Values["Options/Computation/Reaction/Integrator"] = Case.Stored;
        *ModelIntegrator = Case.Stored;
        // New options and parameters for each case, so that the result of one case is not the
        // starting point of the next.
        TComputationOptions Loaded;
        Loaded.Reaction.Integrator = TIntegratorKind::CVODE;
        LoadComputationOptions(Store, Loaded);
        EXPECT_EQ(Loaded.Reaction.Integrator, Case.Options);
        TRunParameters Parameters;
        Parameters.Integrator = TIntegratorKind::RungeKutta4;
        // True even when the integrator is not taken, because parameters are stored for this
        // model.
        ASSERT_TRUE(LoadModelRunParameters(Store, "m.cellml", Parameters));
        EXPECT_EQ(Parameters.Integrator, Case.Model);
    }
}
