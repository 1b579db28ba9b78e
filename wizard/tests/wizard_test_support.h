// The wizard run as the program runs it, without a display: an application object whose
// user interface is the wizard interface over a scripted backend, in a throw-away Wine
// prefix.
#pragma once

#include "app/tarvik_app.h"
#include "app/tests/app_test_support.h"
#include "testing/wine_prefix.h"
#include "ui/tests/scripted_backend.h"
#include "wizard/wizard_interface.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace wizard_test {

using namespace tarvik;

using CRecordingTerminal = app_test::CRecordingInterface;

// Records each generation: the path, the catalogue it saw and whether the wait cursor was on.
class CProbeApp : public CTarvikApp {
public:
    CProbeApp(CUserInterface& ui, dialog::CScriptedBackend& backend)
        : CTarvikApp(ui), m_backend(backend) {}

    void Generate(const std::string& outputPath, int testFlag) override {
        generated.push_back(outputPath);
        componentKeys.clear();
        for (const auto& [key, entry] : m_components)
            componentKeys.insert(key);
        waitDepthAtGenerate = m_backend.waitDepth;
        if (realGenerate)
            CTarvikApp::Generate(outputPath, testFlag);
    }

    bool realGenerate = false;
    std::vector<std::string> generated;
    std::set<std::string> componentKeys;
    int waitDepthAtGenerate = -1;

private:
    dialog::CScriptedBackend& m_backend;
};

using app_test::FixtureLibrary;

class WizardFixture : public ::testing::Test {
protected:
    WizardFixture() { m_app.InitDictionary(); }
    ~WizardFixture() override { m_app.ClearDictionary(); }

    // Runs the wizard; its pages play the scripts queued on m_backend.
    void RunWizard() { ASSERT_TRUE(m_ui.RunWizard(m_app)); }

    std::string Dict(const char* key) const { return m_app.Lookup(key).value_or("<absent>"); }

    tarvik::test::TempPrefix m_prefix;
    dialog::CScriptedBackend m_backend;
    CRecordingTerminal m_terminal;
    CWizardInterface m_ui{
        m_terminal, [this] { return std::make_unique<dialog::CForwardingBackend>(m_backend); },
        false};
    CProbeApp m_app{m_ui, m_backend};
};

template <class Page>
Page& As(dialog::CDialog& page) {
    return dynamic_cast<Page&>(page);
}

} // namespace wizard_test
