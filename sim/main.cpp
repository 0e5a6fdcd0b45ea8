// The simulator: hosts the app the way the phone would. With a display it
// opens a window and turns clicks and keys into touches and typing; without
// one it runs a script of steps and writes PNG screenshots.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Backend.h"
#include "DataFolder.h"
#ifdef TREVALYNE_SIM_EXPLORER
#include "Explore.h"
#endif
#include "Host.h"
#include "Script.h"
#include "app/AppDelegate.h"
#include "backend/ReadBack.h"
#include "contacts/AddressBook.h"
#include "foundation/Date.h"
#include "foundation/Defaults.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "maps/Geocoder.h"
#include "maps/Location.h"
#include "sandbox/Sandbox.h"
#include "sdk/CallLog.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/Screen.h"

namespace {

const char* kUsage =
    "usage: trevalyne-sim [--device 320x480|320x568|375x667|414x736] [--backend URL]\n"
    "                     [--headless] [--script FILE] [--step STEP]... [--out DIR] [--data DIR]\n"
    "                     [--reset-sandbox] [--sandbox-latency MS] [--sandbox-faults RATE[:SEED]]\n"
    "                     [--sandbox-lag MS[-MAX]] [--sandbox http://127.0.0.1:PORT]\n"
    "                     [--timeout SECONDS] [--contacts FILE] [--location LAT,LNG]\n"
    "                     [--location-permission allow|deny] [--explore SEED[:RUNS]]\n"
    "                     [--explore-flows N] [--explore-keep]\n"
    "\n"
    "Steps (headless): tap TEXT | tapnamed NAME (an icon's screen-reader name: Back, Close, Menu) |\n"
    "                  tapat X Y | hold X Y SECONDS (X, Y: points, right-N, bottom-N, center[+-N]) |\n"
    "                  type TEXT | clear | return | wait SECONDS |\n"
    "                  waitfor TEXT | expect TEXT | expectno TEXT | pull | swipe left|right|up|down |\n"
    "                  swipe up|down until TEXT (again until TEXT shows, a list still growing) |\n"
    "                  snapshot NAME | typecode | if TEXT ... end (run only while TEXT shows) |\n"
    "                  restart (the app ended and launched again on the same data and backend)\n"
    "Each step waits until the app is idle; \"nowait\" before tap, tapnamed, tapat, hold, type, return, pull,\n"
    "swipe, expect or expectno waits only until the screen is drawn (to act while requests run).\n"
    "typecode types the last SMS code the sandbox backend delivered (the code of\n"
    "\"[sms to NUMBER] Your code is NNNNNN\"); it fails when none came or --backend is given.\n"
    "Without steps, headless runs walk the main road (sim/road.txt) and write a PNG per screen.\n"
    "Without --backend the app talks to the sandbox backend (trevalyne-sandbox, started beside\n"
    "the simulator and ended with it), whose state lives in the data folder (headless runs: a\n"
    "fresh one each time unless --data is given). --sandbox points the app at a sandbox that is\n"
    "already running (another simulator's, or one a test started): several devices, one backend.\n"
    "--explore SEED[:RUNS] (headless, with --sandbox-latency) walks the screens making hurried\n"
    "moves while requests run, checks what must always hold after each, prints each run's\n"
    "figures and, for a run that broke one, its moves as a script for --script (saved in --out,\n"
    "with the waits it made, so that the replay acts at the same moments); --explore-flows sets\n"
    "the flows a run walks (8), --explore-keep saves the scripts of runs that held as well.\n";

bool parseDevice(const std::string& text, ui::Size& size) {
    static const std::vector<std::pair<std::string, ui::Size>> devices = {
        {"320x480", {320, 480}}, {"320x568", {320, 568}}, {"375x667", {375, 667}}, {"414x736", {414, 736}}};
    for (const auto& [name, s] : devices)
        if (name == text) {
            size = s;
            return true;
        }
    return false;
}

bool parseLocation(const std::string& text, std::optional<maps::Coordinate>& out) {
    std::istringstream in(text);
    double lat = 0, lng = 0;
    char comma = 0;
    std::string rest;
    if (!(in >> lat >> comma >> lng) || comma != ',' || (in >> rest)) return false;
    if (lat < -90 || lat > 90 || lng < -180 || lng > 180) return false;
    out = maps::Coordinate{lat, lng};
    return true;
}

bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

bool hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Sets TZ to the fixed zone (whole hours from UTC) where the hour now is 10,
// or to the one `kept` (a restarted app keeps its launch's); returns it.
int useMorningTimeZone(std::optional<int> kept) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    int ahead = ((10 - utc.tm_hour) % 24 + 24) % 24;  // hours ahead of UTC, 0..23
    if (ahead > 14) ahead -= 24;                       // zones run from UTC-12 to UTC+14
    if (kept && *kept >= -12 && *kept <= 14) ahead = *kept;
    // POSIX zone names count the other way: "UTC-10" is ten hours ahead.
    const std::string zone = "UTC" + std::string(ahead > 0 ? "-" : "+") + std::to_string(std::abs(ahead));
    setenv("TZ", zone.c_str(), 1);  // the sandbox's process
    tzset();
    char custom[24];
    std::snprintf(custom, sizeof custom, "GMT%c%02d:00", ahead < 0 ? '-' : '+', std::abs(ahead));
    foundation::TimeZone::setCurrent(custom);  // the app's dates
    return ahead;
}

#ifndef TREVALYNE_SIM_EXPLORER
// The race explorer is a program of its own beside this one (it reads the
// sandbox's state file): a plain run's process maps none of what only the
// explorer needs.
int runExplorer(char** argv) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string program = ec ? std::string() : (self.parent_path() / "trevalyne-explore").string();
    if (!program.empty()) ::execv(program.c_str(), argv);
    std::cerr << "cannot start the race explorer (trevalyne-explore beside this program)\n";
    return 2;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // A phone app lives in a small memory budget. glibc's defaults suit a
    // server instead: an arena per thread (the network and decoding threads
    // each keep theirs) and a threshold for handing large blocks straight
    // back that rises after the first screen-sized picture is freed, so
    // later pictures stay in the heap. Two arenas and a fixed threshold keep
    // the process near what it holds.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    sim::Options options;
    std::string scriptText;
    bool stepsGiven = false;
    // The device stands where the bundle's gazetteer says unless told.
    std::optional<maps::Coordinate> location;
    maps::PermissionAnswer permission = maps::PermissionAnswer::Allow;
    std::string contactsFile;
    // The race explorer: the runs to make, or (in each run's own process)
    // the one run and where its report goes.
    std::vector<std::pair<unsigned, int>> exploreRuns;
    std::optional<unsigned> exploreSeed;
    std::string exploreReport;
    // What each exploring run is started with besides its seed.
    std::vector<std::string> passed;
    // A launch after a restart: what the launch before handed over.
    std::string handedData, handedSandbox;
    bool handedTemporary = false;
    std::optional<int> handedZone;
    options.commandLine.assign(argv, argv + argc);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
#ifndef TREVALYNE_SIM_EXPLORER
        if (arg == "--explore" || arg == "--explore-run") return runExplorer(argv);
#else
        if (arg == "--explore") {
            // SEED[:RUNS], or several such, comma-separated.
            std::stringstream list(value());
            for (std::string piece; std::getline(list, piece, ',');) {
                unsigned seed = 0;
                int runs = 0;
                if (!sim::parseExplore(piece, seed, runs)) {
                    std::cerr << "--explore takes SEED[:RUNS][,SEED[:RUNS]]...\n";
                    return 2;
                }
                exploreRuns.emplace_back(seed, runs);
            }
        } else if (arg == "--explore-run") {
            unsigned seed = 0;
            int runs = 0;
            if (!sim::parseExplore(value(), seed, runs)) {
                std::cerr << "--explore-run takes SEED\n";
                return 2;
            }
            exploreSeed = seed;
        } else
#endif
        if (arg == "--handed-data") {
            handedData = value();
        } else if (arg == "--handed-temporary") {
            handedTemporary = true;
        } else if (arg == "--handed-sandbox") {
            handedSandbox = value();
        } else if (arg == "--handed-zone") {
            const std::string zone = value();
            if (zone.empty() || zone.size() > 3 || zone.find_first_not_of("-0123456789") != std::string::npos) {
                std::cerr << "--handed-zone takes hours ahead of UTC\n";
                return 2;
            }
            handedZone = std::stoi(zone);
        } else if (arg == "--first-step") {
            const std::string first = value();
            if (first.empty() || first.size() > 6 || first.find_first_not_of("0123456789") != std::string::npos) {
                std::cerr << "--first-step takes a step number\n";
                return 2;
            }
            options.firstStep = std::stoul(first);
        } else if (arg == "--explore-resume") {
            options.exploreResume = value();
        } else if (arg == "--explore-report") {
            exploreReport = value();
        } else if (arg == "--explore-flows") {
            const std::string flows = value();
            if (flows.empty() || flows.size() > 4 || flows.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(flows) < 1) {
                std::cerr << "--explore-flows takes a number of flows\n";
                return 2;
            }
            options.exploreFlows = std::stoi(flows);
            passed.insert(passed.end(), {arg, flows});
        } else if (arg == "--explore-keep") {
            options.exploreKeepScripts = true;
        } else if (arg == "--device") {
            passed.insert(passed.end(), {arg, argv[i + 1 < argc ? i + 1 : i]});
            if (!parseDevice(value(), options.screen)) {
                std::cerr << "unknown device size\n" << kUsage;
                return 2;
            }
        } else if (arg == "--backend") {
            options.backend = value();
            if (!isWebAddress(options.backend)) {
                std::cerr << "--backend takes an http or https address\n";
                return 2;
            }
        } else if (arg == "--location") {
            if (!parseLocation(value(), location)) {
                std::cerr << "--location takes LAT,LNG in degrees\n";
                return 2;
            }
        } else if (arg == "--location-permission") {
            const std::string answer = value();
            if (answer != "allow" && answer != "deny") {
                std::cerr << "--location-permission takes allow or deny\n";
                return 2;
            }
            permission = answer == "allow" ? maps::PermissionAnswer::Allow : maps::PermissionAnswer::Deny;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--script") {
            std::ifstream in(value());
            if (!in) {
                std::cerr << "cannot read the script file\n";
                return 2;
            }
            std::stringstream text;
            text << in.rdbuf();
            scriptText += text.str() + "\n";
            stepsGiven = true;
        } else if (arg == "--step") {
            scriptText += value() + "\n";
            stepsGiven = true;
        } else if (arg == "--out") {
            options.outDir = value();
        } else if (arg == "--data") {
            options.dataDir = value();
        } else if (arg == "--contacts") {
            contactsFile = value();
        } else if (arg == "--sandbox") {
            options.sandboxOrigin = value();
            if (options.sandboxOrigin.rfind("http://127.0.0.1:", 0) != 0) {
                std::cerr << "--sandbox takes the address of a sandbox on this machine (http://127.0.0.1:PORT)\n";
                return 2;
            }
            while (!options.sandboxOrigin.empty() && options.sandboxOrigin.back() == '/') options.sandboxOrigin.pop_back();
        } else if (arg == "--reset-sandbox") {
            options.resetSandbox = true;
        } else if (arg == "--sandbox-lag") {
            if (i + 1 < argc) passed.insert(passed.end(), {arg, argv[i + 1]});
            if (!sandbox::parseLag(value(), options.sandboxLagMs, options.sandboxLagMaxMs)) {
                std::cerr << "--sandbox-lag takes milliseconds, MS or MIN-MAX\n";
                return 2;
            }
        } else if (arg == "--sandbox-latency") {
            if (i + 1 < argc) passed.insert(passed.end(), {arg, argv[i + 1]});
            const std::string ms = value();
            if (ms.empty() || ms.size() > 6 || ms.find_first_not_of("0123456789") != std::string::npos) {
                std::cerr << arg << " takes a number of milliseconds\n";
                return 2;
            }
            options.sandboxLatencyMs = std::stoi(ms);
        } else if (arg == "--sandbox-faults") {
            if (i + 1 < argc) passed.insert(passed.end(), {arg, argv[i + 1]});
            if (!sandbox::parseFaults(value(), options.sandboxFaultRate, options.sandboxFaultSeed)) {
                std::cerr << "--sandbox-faults takes RATE[:SEED], RATE from 0 to 1\n";
                return 2;
            }
            // Faults make steps fail on purpose: report them and go on.
            options.keepGoing = options.sandboxFaultRate > 0;
        } else if (arg == "--timeout") {
            if (i + 1 < argc) passed.insert(passed.end(), {arg, argv[i + 1]});
            try {
                options.timeout = std::stod(value());
            } catch (const std::exception&) {
                options.timeout = -1;
            }
            if (!(options.timeout > 0 && options.timeout <= 600)) {
                std::cerr << "--timeout takes a number of seconds (up to 600)\n";
                return 2;
            }
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }

    if (!exploreRuns.empty()) {
        if (stepsGiven || !options.backend.empty()) {
            std::cerr << "--explore walks the screens itself against the sandbox: no steps, no --backend\n";
            return 2;
        }
        if (options.outDir.empty()) options.outDir = (std::filesystem::current_path() / "sim-output").string();
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) {
            std::cerr << "cannot find this program\n";
            return 2;
        }
        int status = 0;
#ifdef TREVALYNE_SIM_EXPLORER
        for (const auto& [seed, runs] : exploreRuns)
            status = std::max(status, sim::explore(options, seed, runs, self.string(), passed));
#endif
        return status;
    }
    if (exploreSeed) {
        options.headless = true;
        options.keepGoing = true;
        options.dataDir.clear();
    }
    if (!handedData.empty()) options.dataDir = handedData;
    if (!options.headless && !hasDisplay()) options.headless = true;
#ifndef TREVALYNE_HAVE_SDL
    options.headless = true;
#endif
    std::string error;
    options.steps = sim::parseScript(stepsGiven ? scriptText : sim::defaultScript(), error);
    if (!error.empty()) {
        std::cerr << "script: " << error << "\n";
        return 2;
    }

    // Headless runs start from a fresh device unless told otherwise, so the
    // introduction pages show every time.
    std::string folderError;
    const auto dataFolder = handedData.empty() ? sim::DataFolder::prepare(options.dataDir, options.headless, folderError)
                                               : sim::DataFolder::adopt(handedData, handedTemporary);
    if (!dataFolder) {
        std::cerr << folderError << "\n";
        return 1;
    }
    options.dataDir = dataFolder->path();
    // Full-screen pictures rendered at one launch are read back at the next
    // (a fresh device each time has nothing to read back: none kept).
    if (!dataFolder->isTemporary()) ui::Image::setRasterCacheFolder(options.dataDir + "/caches/pictures");
    if (options.outDir.empty()) options.outDir = (std::filesystem::current_path() / "sim-output").string();

    // The sandbox's trainers work by day. A headless run against it is a
    // test: its device keeps a zone where it is mid-morning now, so the
    // road's bookings fall in their hours whenever it runs.
    std::optional<int> zone;
    if (options.headless && options.backend.empty()) zone = useMorningTimeZone(handedZone);
    foundation::RunLoop::main().adoptCurrentThread();
    foundation::clock().setReal();
    foundation::setDataDirectory(options.dataDir);
    ui::Screen::setMainSize(options.screen);
    std::unique_ptr<sim::SandboxProcess> sandbox;
    if (!options.backend.empty()) {
        foundation::Settings::shared().set("backendURL", sim::backendBase(options.backend));
    } else if (!options.sandboxOrigin.empty()) {
        // Another device's sandbox: its codes are texted to that device.
        for (const auto& [key, value] : sandbox::appSettings(options.sandboxOrigin))
            foundation::Settings::shared().set(key, value);
    } else if (!handedSandbox.empty()) {
        if (!(sandbox = sim::adoptSandbox(handedSandbox, options))) {
            std::cerr << "the sandbox backend was not handed over\n";
            return 1;
        }
    } else if (!(sandbox = sim::startSandbox(options))) {
        return 1;
    } else if (exploreSeed && !sandbox->waitUntilServing()) {
        // The explorer reads the sandbox's state file from its first check.
        std::cerr << "the sandbox backend did not start\n";
        return 1;
    }
    // The app waits that long for reads it can trust before a paid repeat:
    // a sandbox whose reads lag (and answer) longer than it assumes is told.
    {
        const double lagged =
            (std::max(options.sandboxLagMs, options.sandboxLagMaxMs) + options.sandboxLatencyMs) / 1000.0;
        if (options.sandboxLagMs > 0 && lagged > trevalyne::ReadBack::lagBound()) {
            foundation::Settings::shared().set("readLagSeconds", std::to_string(lagged));
            std::cerr << "reads may lag " << lagged << " s: the app waits that long before a paid repeat\n";
        }
    }
    // The app restarted: the next launch gets this data folder, this backend
    // and this zone.
    options.handOver = [&]() {
        std::vector<std::string> handed = {"--handed-data", dataFolder->path()};
        if (dataFolder->isTemporary()) handed.push_back("--handed-temporary");
        if (zone) handed.insert(handed.end(), {"--handed-zone", std::to_string(*zone)});
        if (sandbox) handed.insert(handed.end(), {"--handed-sandbox", sandbox->handOver()});
        return handed;
    };
    sdk::CallLog::shared().setEcho(true);
    maps::Gazetteer::shared().loadBundle();
    if (!location) location = maps::Gazetteer::shared().devicePosition();
    maps::LocationManager::setPermissionAnswer(permission);
    maps::LocationManager::setDevicePosition(location);
    // The phone's address book: the people of --contacts, else a few made-up ones.
    if (contactsFile.empty()) {
        contacts::store::setPeople(contacts::store::samplePeople());
    } else if (!contacts::store::loadFile(contactsFile)) {
        std::cerr << "--contacts takes a JSON list of people\n";
        return 2;
    }

    auto delegate = trevalyne::makeAppDelegate();
    ui::Application::shared().launch(delegate, {});
    // As a phone keeps a web process warm, the app's first page (the FAQ,
    // the terms, the dashboard) pays no start-up: the host starts the spare
    // once the app's first frame is drawn (see Host.cpp).

#ifdef TREVALYNE_SIM_EXPLORER
    int status = exploreSeed ? sim::exploreRun(options, *exploreSeed, sandbox::databasePath(options.dataDir), exploreReport)
                             : options.headless ? sim::runHeadless(options)
                                                : sim::runWindowed(options);
#else
    int status = options.headless ? sim::runHeadless(options) : sim::runWindowed(options);
#endif
    // The app did not wait for it: a sandbox that could not open its state
    // (it said why) fails the run however far the steps went, also when
    // the steps ended before it did.
    if (sandbox && !sandbox->waitUntilServing()) {
        std::cerr << "the sandbox backend did not start\n";
        status = 1;
    }
    if (sandbox) sandbox->stop();
    return status;
}
