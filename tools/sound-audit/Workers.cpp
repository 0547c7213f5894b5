#include "Workers.h"

#include "CaseMeasures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

namespace halvyn::audit
{
namespace
{
constexpr int workerTimeoutMs = 60 * 60 * 1000;
constexpr const char* errorTag = "ERROR";
// A worker's last line once it has been through all its cases: without it the worker
// stopped on the way, whatever its exit code says (a process killed by a signal reads as 0).
constexpr const char* doneTag = "DONE";
constexpr const char* caseTag = "CASE";

// How long a case takes, roughly: its input's length at its rate, once per block size.
double weightOf (const AuditCase& c)
{
    return c.sampleRate * static_cast<double> (1 + c.otherBlockSizes.size());
}

// Cases spread over `workers` lists, the heaviest first onto the lightest list.
std::vector<std::vector<int>> spread (const std::vector<AuditCase>& cases, const std::vector<int>& indices, int workers)
{
    auto order = indices;
    std::sort (order.begin(), order.end(), [&cases] (int a, int b)
               { return weightOf (cases[static_cast<size_t> (a)]) > weightOf (cases[static_cast<size_t> (b)]); });
    std::vector<std::vector<int>> lists (static_cast<size_t> (std::max (1, workers)));
    std::vector<double> loads (lists.size(), 0.0);

    for (const auto index : order)
    {
        const auto lightest = static_cast<size_t> (std::min_element (loads.begin(), loads.end()) - loads.begin());
        lists[lightest].push_back (index);
        loads[lightest] += weightOf (cases[static_cast<size_t> (index)]);
    }

    lists.erase (std::remove_if (lists.begin(), lists.end(), [] (const auto& l)
                                 { return l.empty(); }),
                 lists.end());
    return lists;
}

struct Job
{
    juce::File module;
    std::vector<int> cases;
};

juce::String joined (const std::vector<int>& indices)
{
    juce::StringArray parts;
    for (const auto i : indices)
        parts.add (juce::String (i));

    return parts.joinIntoString (",");
}

// A worker's figures and errors; returns whether it went through all its cases, and the
// case it was on last.
bool collect (const juce::File& file, FigureSet& figures, juce::StringArray& errors, juce::String& lastCase)
{
    juce::StringArray lines;
    file.readLines (lines);
    auto done = false;

    for (const auto& l : lines)
    {
        Figure f;

        if (fromLine (l, f))
            figures[f.key] = f;
        else if (l.startsWith (errorTag))
            errors.add (l.fromFirstOccurrenceOf ("\t", false, false));
        else if (l.startsWith (caseTag))
            lastCase = l.fromFirstOccurrenceOf ("\t", false, false);
        else if (l == doneTag)
            done = true;
    }

    return done;
}

// What a worker that stopped on the way said before it did (its standard error, kept in a
// file beside its figures), on one line.
juce::String lastWords (const juce::File& figures)
{
    const auto said = errorLogOf (figures).loadFileAsString().trim();
    return said.isEmpty() ? juce::String ("nothing") : "\"" + said.replace ("\n", " / ") + "\"";
}

// Runs the jobs in worker processes at once and gathers each module's figures.
std::map<juce::String, FigureSet> runJobs (const std::vector<Job>& jobs, const RunOptions& options, juce::StringArray& errors)
{
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    folder.createDirectory();

    std::vector<std::unique_ptr<juce::ChildProcess>> running;
    std::vector<juce::File> outputs;

    for (size_t j = 0; j < jobs.size(); ++j)
    {
        outputs.push_back (folder.getChildFile ("worker-" + juce::String (static_cast<int> (j)) + ".txt"));
        juce::StringArray command{ options.program.getFullPathName(), "--worker", jobs[j].module.getFullPathName(), "--cases", joined (jobs[j].cases), "--figures", outputs.back().getFullPathName() };

        if (options.quick)
            command.add ("--quick");

        command.add ("--presets");
        command.add (options.presets.getFullPathName());

        running.push_back (std::make_unique<juce::ChildProcess>());

        if (! running.back()->start (command, 0))
            errors.add ("cannot start a worker: " + command.joinIntoString (" "));
    }

    std::map<juce::String, FigureSet> figures;

    for (size_t j = 0; j < jobs.size(); ++j)
    {
        const auto finished = running[j]->waitForProcessToFinish (workerTimeoutMs);

        if (! finished)
            running[j]->kill();

        const auto code = finished ? static_cast<int> (running[j]->getExitCode()) : -1;
        juce::String lastCase;
        const auto done = collect (outputs[j], figures[jobs[j].module.getFullPathName()], errors, lastCase);

        if (! finished || code != 0 || ! done)
            errors.add ("a worker on " + jobs[j].module.getFullPathName() + (finished ? " stopped " : " did not finish, ") + (lastCase.isEmpty() ? juce::String ("before its first case") : "in " + lastCase) + " with code " + juce::String (code) + (outputs[j].existsAsFile() ? juce::String() : ", its figures' file gone (" + outputs[j].getFullPathName() + ")") + "; it said " + lastWords (outputs[j]));
    }

    folder.deleteRecursively();
    return figures;
}

bool wanted (const AuditCase& c, const juce::StringArray& only)
{
    if (only.isEmpty())
        return true;

    for (const auto& part : only)
        if (c.name.contains (part))
            return true;

    return false;
}

std::pair<std::vector<int>, std::vector<int>> splitCases (const std::vector<AuditCase>& cases, const juce::StringArray& only)
{
    std::vector<int> renders, costs;

    for (size_t i = 0; i < cases.size(); ++i)
        if (wanted (cases[i], only))
            (cases[i].kind == CaseKind::cost ? costs : renders).push_back (static_cast<int> (i));

    return { renders, costs };
}

std::vector<FigureSet> runModules (const std::vector<juce::File>& modules, const RunOptions& options, juce::StringArray& errors)
{
    const auto cases = auditCases (options.quick, readFactoryPresets (options.presets));
    const auto [renders, costs] = splitCases (cases, options.only);
    const auto perModule = std::max (1, options.jobs / static_cast<int> (modules.size()));
    std::vector<Job> jobs;

    for (const auto& module : modules)
        for (const auto& list : spread (cases, renders, perModule))
            jobs.push_back ({ module, list });

    auto figures = runJobs (jobs, options, errors);

    // Timed one module at a time, each alone.
    for (const auto& module : modules)
        if (! costs.empty())
            for (auto& [name, set] : runJobs ({ { module, costs } }, options, errors))
                figures[name].insert (set.begin(), set.end());

    std::vector<FigureSet> sets;
    for (const auto& module : modules)
        sets.push_back (figures[module.getFullPathName()]);

    return sets;
}

void setVariable (const char* name, const juce::String& value)
{
#if JUCE_WINDOWS
    _putenv_s (name, value.toRawUTF8());
#else
    setenv (name, value.toRawUTF8(), 1);
#endif
}

// Every instance draws its chances (an arpeggio's, a randomised step's) from this seed, so
// that a preset that plays by chance plays the same in every run and in both modules.
constexpr const char* randomSeedVariable = "HALVYN_RANDOM_SEED";
constexpr const char* auditSeed = "7";

// Each worker keeps its settings and user folders in a home of its own, removed at exit,
// so that instances neither read a user's own nor race each other's files.
class TemporaryHome final
{
public:
    TemporaryHome()
    {
        folder.createDirectory();
        setVariable ("HOME", folder.getFullPathName());
    }

    ~TemporaryHome()
    {
        folder.deleteRecursively();
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

private:
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("halvyn-audit-home-" + juce::Uuid().toString());
};
// With HALVYN_AUDIT_DUMP naming a folder, a worker writes each case's input and buses there
// as WAV files, one folder a case, for a closer look at what a figure found.
void dumpRender (const AuditCase& c, const AuditInput& input, const Render& render)
{
    const auto folderName = juce::SystemStats::getEnvironmentVariable ("HALVYN_AUDIT_DUMP", {});

    if (folderName.isEmpty())
        return;

    const auto folder = juce::File (folderName).getChildFile (juce::File::createLegalFileName (c.name));
    folder.createDirectory();
    juce::String error;
    hosting::writeWav (folder.getChildFile ("input.wav"), input.audio, c.sampleRate, error);

    for (const auto& bus : render.buses)
        hosting::writeWav (folder.getChildFile (juce::File::createLegalFileName (bus.name) + ".wav"), bus.audio, c.sampleRate, error);
}
} // namespace

FigureSet runModule (const juce::File& module, const RunOptions& options, juce::StringArray& errors)
{
    return runModules ({ module }, options, errors).front();
}

std::pair<FigureSet, FigureSet> runBoth (const juce::File& base, const juce::File& test, const RunOptions& options, juce::StringArray& errors)
{
    auto sets = runModules ({ base, test }, options, errors);
    return { sets[0], sets[1] };
}

juce::File errorLogOf (const juce::File& figures)
{
    return figures.withFileExtension ("err");
}

void keepErrorsIn (const juce::File& log)
{
    log.getParentDirectory().createDirectory();
    std::fflush (stderr);

    if (std::freopen (log.getFullPathName().toRawUTF8(), "w", stderr) == nullptr)
        return;

    std::setvbuf (stderr, nullptr, _IONBF, 0);
}

int runWorker (const juce::File& module, bool quick, const juce::File& presetFolder, const std::vector<int>& caseIndices, const juce::File& out)
{
    const TemporaryHome home;
    setVariable (randomSeedVariable, auditSeed);
    const auto presets = readFactoryPresets (presetFolder);
    const auto cases = auditCases (quick, presets);
    hosting::ModuleHost host;
    // Something else may have emptied the temporary folder since the worker was started.
    out.getParentDirectory().createDirectory();
    juce::FileOutputStream stream (out);

    if (! stream.openedOk())
    {
        std::cerr << "cannot write " << out.getFullPathName() << ": " << stream.getStatus().getErrorMessage() << "\n";
        return 1;
    }

    for (const auto index : caseIndices)
    {
        if (index < 0 || index >= static_cast<int> (cases.size()))
            continue;

        const auto& c = cases[static_cast<size_t> (index)];
        stream << caseTag << "\t" << c.name << "\n";
        stream.flush();

        try
        {
            const auto input = makeInput (c.input, c.sampleRate);
            const auto found = std::find_if (presets.begin(), presets.end(), [&c] (const auto& p)
                                             { return p.name == c.preset; });
            const auto* preset = found != presets.end() ? &*found : nullptr;
            const auto render = renderCase (host, module, c, input, c.blockSize, preset);
            std::vector<BlockRender> others;

            for (const auto blockSize : c.otherBlockSizes)
            {
                BlockRender other;
                other.blockSize = blockSize;

                if (hasBlockBoundEvents (input.midi))
                {
                    const auto moved = withEventsOnSharedBlockStarts (input.midi, c.sampleRate, c.blockSize, blockSize);
                    other.reference = renderCase (host, module, c, input, c.blockSize, preset, &moved);
                    other.render = renderCase (host, module, c, input, blockSize, preset, &moved);
                }
                else
                {
                    other.render = renderCase (host, module, c, input, blockSize, preset);
                }

                others.push_back (std::move (other));
            }

            dumpRender (c, input, render);

            for (const auto& f : measureCase (c, input, render, others))
                stream << toLine (f) << "\n";
        }
        catch (const std::exception& e)
        {
            stream << errorTag << "\t" << c.name << ": " << e.what() << "\n";
        }
        catch (...)
        {
            stream << errorTag << "\t" << c.name << ": an exception of no standard kind\n";
        }

        stream.flush();
    }

    stream << doneTag << "\n";
    stream.flush();
    return stream.getStatus().wasOk() ? 0 : 1;
}
} // namespace halvyn::audit
