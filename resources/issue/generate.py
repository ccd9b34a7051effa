#!/usr/bin/env python3
"""Writes the sample issue's source text: news.json, walks.json and kons.json.

Every game, code and nickname here is invented. The output is fixed by the seed, so running the
script again gives the same files; edit the JSON by hand afterwards if an entry needs polish.
"""

import datetime
import json
import os
import random

rng = random.Random(2006)
HERE = os.path.dirname(os.path.abspath(__file__))

PLACES = [
    "Vexmoor", "Brannock", "Quillhaven", "Zethra", "Orvane", "Tarrowind", "Kelloway", "Drumlin",
    "Marrowdeep", "Nightferry", "Glimmerfall", "Hexbridge", "Rookmere", "Cinderlane", "Starwick",
    "Frostmantle", "Grimwold", "Copperhead Gulch", "Halcyon Drift", "Emberquill", "Wyrmcairn",
    "Lanternford", "Oxbow Ridge", "Pallisade", "Skarrow", "Velmont", "Thistledown", "Ravensill",
    "Dunmarch", "Brassport", "Hollowmere", "Kettlewick", "Mossgate", "Stormcall", "Yarrowby",
    "Fenwhistle", "Gantry Nine", "Cobalt Reach", "Ironquay", "Sablewood",
]

GENRES = {
    "racing": ["Rally", "Racer", "Express", "Street Kings", "Turbo Circuit", "Drift Masters"],
    "strategy": ["Tactics", "Commander", "Siege", "Conquest", "Dominion", "Vanguard", "Warlords"],
    "action": ["Raiders", "Outlaws", "Uprising", "Breakout", "Patrol", "Arena", "Strike Force"],
    "rpg": ["Chronicles", "Saga", "Odyssey", "Nocturne", "Frontier", "Heritage", "Runebound"],
    "management": ["Tycoon", "Manager", "Skyline", "Empire Builder", "Harbour Master"],
    "sports": ["Pro Curling 2006", "Street Soccer 2006", "Ice Hockey Manager 2006", "Golf Tour 2006"],
}

SUBTITLES = {
    "racing": ["Night Racing", "Coastal Roads", "Gold Edition", "Winter Season", "Turbo Edition"],
    "strategy": ["Siege of Orvane", "Winter Campaign", "Ashes of the Ninth Gate", "The Copper Crown",
                 "Blood and Brass", "Kingdom of Rust"],
    "action": ["Operation Mudlark", "Shadows over Velmont", "Red Harvest Moon", "Director's Cut",
               "The Glass Tower"],
    "rpg": ["The Lost Ferry", "Return to Tarrowind", "The Salt Road", "Night of Lanterns",
            "Rise of the Tinkers", "Deep Mines"],
    "management": ["Gold Edition", "Boom Years", "Coastal Expansion", "Rise of the Tinkers"],
}

ACCENTED_PC = ["Café Ballistique", "Glühwein Tycoon 2", "Mürrenhorn Rally", "Détente: Cold Front"]
ACCENTED_WALK = "Ténèbre Hollow"
ACCENTED_KONS = ["Brückenwacht", "Crème Brûlée Kitchen Panic"]

EFFECTS = {
    "racing": ["All cars unlocked", "Unlimited nitro", "Repair your car", "Win the current race",
               "Ghost mode (drive through traffic)", "All tracks unlocked", "Police ignore you",
               "Moon gravity", "Tiny cars", "+50,000 credits", "Freeze the race timer"],
    "strategy": ["+10,000 gold", "+5,000 wood and stone", "Instant build", "Reveal the whole map",
                 "Disable fog of war", "Win the current mission", "Invulnerable units",
                 "All technologies researched", "Population limit raised to 500", "Enemy AI does nothing",
                 "Spawn a siege tower next to the selected unit"],
    "action": ["God mode", "All weapons and full ammo", "Infinite ammo", "Full health and armour",
               "Invisible to enemies", "Slow motion", "Fly mode (walk through walls)", "Skip current level",
               "One-hit kills", "Big head mode", "Rocket launcher added to your inventory"],
    "rpg": ["+1,000 gold", "+5 skill points", "Level up", "Full health and mana", "All spells learned",
            "Unlimited carrying weight", "Teleport to the marked map position", "Never get tired",
            "Maximum reputation with every faction", "Identify all items", "Invulnerability"],
    "management": ["+1,000,000 cash", "All buildings available", "Happy citizens", "No more breakdowns",
                   "Loan paid off", "Instant research", "Double visitor numbers", "Weather always sunny",
                   "All staff at maximum skill", "Unlock every scenario"],
    "sports": ["All teams unlocked", "Super players", "+10 to every attribute of your team",
               "Opponents can't score", "Unlimited transfer budget", "Retro kits", "Night stadium",
               "Win the current match 5:0", "Bouncy ball physics"],
}

CODE_WORDS = [
    "tinboots", "ferrywalker", "quillfeather", "bigbucket", "oilcanblues", "brassmonkey", "moleskin",
    "gearhead", "noodlearm", "kettleblack", "lanternjaw", "mudlark", "foghornleg", "sprocket",
    "pickledherring", "copperpot", "nightowl", "thundermug", "rustbucket", "saltcellar", "haystack",
    "wobblyleg", "ironsides", "turnipking", "paperlantern", "greasemonkey", "hummingbird",
    "quicksilver", "bumblebee", "hotpotato", "cheesewheel", "marmalade", "snowglobe", "beanpole",
    "doorknob", "carrotcake", "pipewrench", "buttonmoon", "cloudhopper", "dustbunny",
]

NICKS = [
    "DarkQuill77", "Mr. Sprocket", "Tinker_Tom", "xXVexmoorXx", "Lanternjack", "NightOwl2k",
    "Gearhead_99", "Pixelbaron", "Frau Kettle", "RustyPete", "SaltLord", "The Mole", "Ninja Nudel",
    "CodeMonkey06", "Bumblebee", "Lady Copper", "Captain Haystack", "Zethra Fan",
]

KEYS_CONSOLE = ["~ (tilde)", "F12", "^ (circumflex)", "Shift + F1", "the ` key", "Ctrl + Alt + C"]
HOTKEYS = ["F5", "F6", "F7", "F8", "F9", "F10", "Num Plus", "Num Minus", "Ctrl + G", "Alt + K", "Ins", "Del"]


def unique(pool, used):
    for _ in range(1000):
        item = pool()
        if item not in used and len(item) <= 80:
            used.add(item)
            return item
    raise RuntimeError("no unique title left")


def pc_title(genre):
    place = rng.choice(PLACES)
    noun = rng.choice(GENRES[genre])
    form = rng.random()
    if genre == "sports":
        return f"{place} {noun}"
    if form < 0.35:
        return f"{place} {noun}"
    if form < 0.55:
        return f"{place} {noun} {rng.choice(['2', '3', 'II', 'III', '2006'])}"
    return f"{place} {noun}: {rng.choice(SUBTITLES[genre])}"


def codes_block(genre, count):
    words = rng.sample(CODE_WORDS, count)
    effects = rng.sample(EFFECTS[genre], count)
    style = rng.choice(["plain", "number", "upper"])
    lines = []
    for w, e in zip(words, effects):
        if style == "number" and rng.random() < 0.5:
            w = f"{w} {rng.choice([1, 100, 500, 9999])}"
        if style == "upper":
            w = w.upper()
        lines.append(f"{w} - {e}")
    return lines


def section_console(genre, title):
    key = rng.choice(KEYS_CONSOLE)
    lines = [f"Press {key} during the game to open the console, type one of the following codes "
             "and confirm with Enter:", ""]
    lines += codes_block(genre, rng.randint(4, 8))
    if rng.random() < 0.4:
        lines += ["", "Type the same code again to switch the effect off."]
    return lines


def section_typing(genre, title):
    lines = ["Type these codes during the game (no input window appears). A short chime tells you "
             "that the code worked:", ""]
    lines += codes_block(genre, rng.randint(3, 6))
    return lines


def section_devmode(genre, title):
    param = rng.choice(["-devmode", "-cheats 1", "+debug", "-dev -windowed", "/tester"])
    keys = rng.sample(HOTKEYS, rng.randint(3, 6))
    effects = rng.sample(EFFECTS[genre], len(keys))
    lines = ["Developer mode:",
             "Right-click the desktop shortcut of the game, choose Properties and add",
             f"   {param}",
             "after the closing quotation mark in the Target line. Start the game with this "
             "shortcut. Now the following keys work during play:", ""]
    lines += [f"{k} - {e}" for k, e in zip(keys, effects)]
    return lines


def section_ini(genre, title):
    stem = title.split(":")[0].replace(" ", "")
    ini = rng.choice([f"{stem}.ini", "config.ini", "user.cfg", "settings.ini"])
    key = rng.choice(["EnableCheats", "DebugMenu", "AllowConsole", "DevTools"])
    lines = [f"Make a backup copy of the file {ini} in the game folder, then open it with Notepad.",
             f"Search for the line {key}=0 and change it to {key}=1.",
             "Save the file. After the next start you'll find a new entry \"Debug\" in the options "
             "menu with the following switches:", ""]
    lines += ["- " + e for e in rng.sample(EFFECTS[genre], rng.randint(3, 5))]
    return lines


def section_name(genre, title):
    names = rng.sample(CODE_WORDS, 2)
    effects = rng.sample(EFFECTS[genre], 2)
    return ["Player name codes:",
            "Start a new game and enter one of these words as your name:", ""] + \
           [f"{n.capitalize()} - {e}" for n, e in zip(names, effects)] + \
           ["", "You can change your name back afterwards in the profile menu."]


def section_hex(genre, title):
    offset = rng.randint(0x100, 0x3FFF)
    value = rng.choice(["0F 27 00 00", "FF FF 00 00", "E7 03 00 00", "9F 86 01 00"])
    slot = rng.randint(1, 5)
    what = {"racing": "credits", "strategy": "gold", "action": "ammunition", "rpg": "gold",
            "management": "money", "sports": "transfer budget"}[genre]
    return [f"More {what} (hex editor):",
            f"Save your game in slot {slot} and make a backup of the file save{slot:02d}.sav. Open it "
            "with a hex editor and go to offset "
            f"{offset:04X}h. Replace the four bytes there with {value} and save. Load the game "
            f"and you have far more {what} than before.",
            "Warning: this only works with the unpatched version. Always keep the backup!"]


def section_unlock(genre, title):
    goals = {
        "racing": ["Win the Bronze Cup", "Finish every race of the Silver Cup in first place",
                   "Drive 500 km in career mode", "Beat all time-trial records"],
        "strategy": ["Finish the campaign", "Win a skirmish on Hard", "Finish mission 6 without losses",
                     "Capture all five lighthouses"],
        "action": ["Finish the game on Normal", "Find all 30 hidden badges", "Finish level 4 in under 10 minutes",
                   "Finish the game on Hard"],
        "rpg": ["Finish the main quest", "Reach level 30", "Complete every quest in the harbour district",
                "Defeat the optional dragon in the salt caves"],
        "management": ["Finish the tutorial", "Reach a company value of 10 million",
                       "Keep all parks open for 20 years", "Finish every scenario with a gold medal"],
        "sports": ["Win the league", "Win the cup without conceding a goal", "Play 50 matches",
                   "Win the final with a team from the third division"],
    }[genre]
    rewards = ["a secret bonus level", "the gold paint job", "the art gallery", "hard mode",
               "the developer commentary", "an extra character", "the mirror mode", "the black-and-white filter",
               "the original prototype level", "the retro soundtrack"]
    pairs = zip(rng.sample(goals, 3), rng.sample(rewards, 3))
    return ["Unlockables:"] + [f"- {g}: unlocks {r}" for g, r in pairs]


TIPS = {
    "racing": ["Brake before the bend, not in it: you keep far more speed on the exit.",
               "In the rain, switch to the softest tyres even if the weather forecast says it will clear up.",
               "Save your nitro for the long straight after the harbour tunnel.",
               "Buy the gearbox upgrade before the engine upgrade - it makes more difference early on."],
    "strategy": ["Build a second woodcutter right at the start; wood is the bottleneck of the first ten minutes.",
                 "Archers behind a wall are worth three times as many archers in the open field.",
                 "The AI always attacks the weakest gate first. Put your towers there.",
                 "Research the better plough first - more food means more units later on."],
    "action": ["Always reload behind cover; the enemies flank you as soon as you stand still in the open.",
               "Crates marked with a red stripe explode. Lure groups of enemies next to them.",
               "Headshots with the pistol do more damage than body hits with the shotgun.",
               "Save before every lift - the game sometimes spawns enemies behind you."],
    "rpg": ["Put your first points into Persuasion: many quests can then be solved without a fight.",
            "Sell everything you don't need to the trader in the harbour - he pays the best prices.",
            "Sleep at the inn before a boss fight; the 'well rested' bonus lasts two hours of game time.",
            "Talk to the old fisherman twice: the second time he tells you where the hidden cave is."],
    "management": ["Place toilets and snack stands near the entrance - visitors spend most money in the first hour.",
                   "Never take the biggest loan at the start; the interest eats your profit for years.",
                   "Raise prices slowly, by five percent a month, and the customers won't notice.",
                   "Train your staff before hiring more of them."],
    "sports": ["Play with three defenders against the AI - it almost never uses the wings.",
               "Rest your best players in the cup; they get tired quickly in the second half of the season.",
               "Buy young players in the winter break, they are much cheaper then.",
               "Penalties: aim low and to the left, the goalkeeper nearly always jumps to the right."],
}


def section_tips(genre, title):
    return ["Tips:"] + ["- " + t for t in rng.sample(TIPS[genre], rng.randint(2, 3))]


SECTIONS = [section_console, section_typing, section_devmode, section_ini, section_name, section_hex,
            section_unlock, section_tips]

OPENERS = [
    "", "", "",
    "Here are the codes many of you have asked for.",
    "Another batch of codes from our readers.",
    "Tested with the German and the English version.",
    "These codes work with version 1.02 and later.",
    "Note: while a code is active, your times do not go into the high score list.",
]


def issue_date(low, high):
    start = datetime.date(2006, 8, 1)
    day = rng.randint(low, high)
    return (start + datetime.timedelta(days=day)).isoformat()


def news():
    used, entries = set(), []
    genres = list(GENRES)
    for i in range(150):
        genre = rng.choice(genres)
        if i in (17, 58, 96, 131):
            title = ACCENTED_PC[[17, 58, 96, 131].index(i)]
            genre = ["action", "management", "racing", "strategy"][[17, 58, 96, 131].index(i)]
            used.add(title)
        else:
            title = unique(lambda: pc_title(genre), used)
        sections = rng.sample(SECTIONS, rng.randint(1, 3))
        lines = []
        opener = rng.choice(OPENERS)
        if opener:
            lines += [opener, ""]
        for n, section in enumerate(sections):
            if n:
                lines.append("")
            lines += section(genre, title)
        if rng.random() < 0.3:
            lines += ["", f"Sent in by {rng.choice(NICKS)}"]
        entries.append({"Titel": title, "Text": "\n".join(lines), "Date": issue_date(0, 60),
                        "Seite": str(4 + i * 54 // 150)})
    return entries


# Walkthroughs: chapters put together from sentences about places, enemies, items and bosses.
WALK_GAMES = [
    ("Marrowdeep Chronicles: The Salt Road", "rpg"), ("Vexmoor Outlaws", "action"),
    ("Nightferry Nocturne", "rpg"), (ACCENTED_WALK, "action"), ("Quillhaven Odyssey", "rpg"),
    ("Cinderlane Breakout", "action"), ("Starwick Saga: Rise of the Tinkers", "rpg"),
    ("Gantry Nine Strike Force", "action"), ("Hexbridge Heritage", "rpg"),
    ("Brassport Uprising: Operation Mudlark", "action"), ("Wyrmcairn Runebound", "rpg"),
    ("Lanternford Patrol", "action"), ("Skarrow Frontier", "rpg"),
    ("Thistledown Raiders: Kingdom of Rust", "action"), ("Ravensill Chronicles", "rpg"),
]

LOCATIONS = ["the Harbour", "the Lighthouse", "the Sewers", "the Old Mill", "the Salt Caves",
             "the Clock Tower", "the Market Square", "the Monastery", "the Rail Yard", "the Glass Tower",
             "the Foundry", "the Sunken Chapel", "the Customs House", "the Barracks", "the Canal Locks",
             "the Observatory", "the Tannery", "the Copper Mine", "the Governor's Villa", "the Catacombs"]
ENEMIES = ["dock thugs", "clockwork sentries", "bandits", "river pirates", "cultists", "guard dogs",
           "smugglers", "brass golems", "marsh goblins", "militia soldiers", "ghouls", "sharpshooters"]
ITEMS = ["the rusty key", "a crowbar", "the lantern oil", "the ferryman's token", "a coil of rope",
         "the signet ring", "the torn map", "a fuse", "the brass cog", "the bishop's letter",
         "the valve wheel", "a jar of lamp black", "the warden's badge", "the silver whistle"]
WEAPONS = {"action": ["pistol", "shotgun", "crossbow", "rifle", "grenades"],
           "rpg": ["sword", "longbow", "fire spell", "frost wand", "war hammer"]}
DIRS = ["north", "east", "south", "west", "left", "right", "straight ahead"]
FEATURES = ["the quay wall", "the narrow alley", "the railway tracks", "the canal", "the cliff path",
            "the wooden walkway", "the corridor", "the stone bridge", "the pipes"]
LANDMARKS = ["a locked gate", "a collapsed staircase", "a guard post", "a flooded cellar",
             "a large crane", "a statue with a missing hand", "a burning cart", "a heavy iron door"]
BOSSES = ["the Harbour Master", "Old Grindle", "the Copper Knight", "Mother Vexa", "the Tin Colossus",
          "Captain Morrow", "the Bell Ringer", "the Marsh Hag", "Brother Ashworth", "the Steam Warden"]


SUPPLIES = {"action": "ammunition and a medikit", "rpg": "arrows and a healing potion"}
HELPERS = ["old fisherman", "innkeeper", "night watchman", "beggar at the well", "clockmaker",
           "ferryman", "blind organ player", "stable boy", "retired sea captain", "herb woman"]
REWARDS = ["an extra life", "a bag of gold", "a better armour", "one of the secret badges",
           "a full set of lock picks", "the map of the next area"]


def sentence_pool(genre):
    """Sentence makers with how often each may appear in one walkthrough."""
    w = WEAPONS[genre]
    pick = rng.choice
    return [
        (3, lambda: f"From here, head {pick(DIRS)} along {pick(FEATURES)} until you reach {pick(LANDMARKS)}."),
        (3, lambda: f"A few {pick(ENEMIES)} are waiting behind the next corner. Take them out one by one with your {pick(w)} before they raise the alarm."),
        (3, lambda: f"Pick up {pick(ITEMS)} from the table - you'll need it a little later."),
        (3, lambda: f"Use {pick(ITEMS)} on {pick(LANDMARKS)} to open the way on."),
        (1, lambda: "Save your game here! The next section has no checkpoint for quite a while."),
        (1, lambda: f"Climb onto the crates on the {pick(['left', 'right'])} and jump across to the ledge. From up there you can see the whole area."),
        (2, lambda: f"Talk to the {pick(HELPERS)}. You learn about a secret passage and get {pick(ITEMS)} as well."),
        (2, lambda: f"The {pick(ENEMIES)} in this area come back after a minute, so don't waste time - run through to {pick(LOCATIONS)}."),
        (1, lambda: f"In the corner you find a chest with {SUPPLIES[genre]}. Behind the shelf there is a hidden switch: pull it to get {pick(REWARDS)}."),
        (2, lambda: f"Follow {pick(FEATURES)} {pick(DIRS)}. Watch out for the loose planks - if you fall into the water you have to start the section again."),
        (1, lambda: f"The door code is written on the back of the painting in the office: {rng.randint(1, 9)}-{rng.randint(1, 9)}-{rng.randint(1, 9)}-{rng.randint(1, 9)}."),
        (2, lambda: f"Sneak past the {pick(ENEMIES)} while the searchlight points the other way; if they spot you, three more arrive within seconds."),
        (1, lambda: f"Turn the valves in this order: {', '.join(rng.sample(['left', 'right', 'middle', 'top'], 3))}. The water level drops and you can reach {pick(LANDMARKS)}."),
        (1, lambda: "Don't bother fighting the patrol on the bridge - it never ends. Wait until both guards turn away and run."),
        (2, lambda: f"Go down the ladder into the cellar. It is dark down there, so light your lantern and keep to the {pick(['left', 'right'])} wall."),
        (1, lambda: f"A locked chest stands next to the fireplace. You can only open it once you have {pick(ITEMS)}, so remember this place and come back later."),
        (2, lambda: f"Two {pick(ENEMIES)} guard the stairs. Throw a stone into the corner to lure one of them away, then deal with the other."),
        (1, lambda: "Examine the bookshelf: the red book is a lever. The shelf slides aside and reveals a narrow passage."),
        (1, lambda: f"On the roof you find the {pick(['third', 'fourth', 'fifth', 'sixth'])} secret badge. Jump across the chimneys to get back down quickly."),
        (2, lambda: f"The next room is full of traps. Walk only on the dark tiles and stop whenever you hear a click."),
        (1, lambda: "If you are low on health, the herb woman in the small house on the corner heals you for 20 coins."),
        (2, lambda: f"Now return to {pick(LOCATIONS)}. The way is open now and a new group of {pick(ENEMIES)} has appeared there."),
        (1, lambda: "Wait for the cart to pass, then jump onto its back - it takes you past the gate without a fight."),
        (1, lambda: f"This is a good moment to upgrade your {pick(w)} at the workbench; the coming fights are much harder."),
    ]


def boss_paragraph(genre):
    boss = rng.choice(BOSSES)
    weapon = rng.choice(WEAPONS[genre])
    attack = rng.choice(["raises both arms", "stamps on the ground", "starts to glow", "roars and steps back"])
    follow = rng.choice(["a shock wave follows - jump over it", "stones fall from the ceiling - stay near the walls",
                         "a swarm of small helpers appears - deal with them first", "a charge follows - roll to the side"])
    return (f"Boss fight: {boss}. Stay at a distance and keep moving. When the boss {attack}, {follow}. "
            f"After every third attack the weak spot on the back is open for a few seconds: hit it with your {weapon}. "
            f"After {rng.choice(['three', 'four', 'five'])} hits the fight is over and you get {rng.choice(REWARDS)}.")


def sentences(pool, count, left):
    chosen = []
    for _ in range(count):
        options = [i for i in range(len(pool)) if left[i] > 0 and i not in chosen]
        if not options:  # every sentence used up: allow repeats from here on
            left[:] = [n for n, _ in pool]
            options = [i for i in range(len(pool)) if i not in chosen]
        i = rng.choice(options)
        left[i] -= 1
        chosen.append(i)
    return " ".join(pool[i][1]() for i in chosen)


def walkthrough(title, genre):
    pool = sentence_pool(genre)
    left = [n for n, _ in pool]
    lines = [f"Complete walkthrough for {title}.",
             "We played on the normal difficulty level; on Hard the order is the same, there are just more enemies.",
             "",
             "General tips:",
             "- Save often, and use more than one slot.",
             f"- Collect every {rng.choice(['coin', 'gear', 'badge', 'feather'])}: at 50 you get a bonus at the end.",
             "- Search every room for hidden switches; the walls with cracks can be broken.",
             ""]
    locations = rng.sample(LOCATIONS, rng.randint(7, 9))
    for n, place in enumerate(locations, 1):
        lines.append(f"Chapter {n}: {place[4:] if place.startswith('the ') else place}")
        lines.append("")
        for _ in range(2):
            text = sentences(pool, rng.randint(2, 4), left)
            if text:
                lines.append(text)
                lines.append("")
        if n % 3 == 0 or n == len(locations):
            lines.append(boss_paragraph(genre))
            lines.append("")
    lines.append("Congratulations - you have finished the game! Watch the credits to the end for a little extra scene.")
    return "\n".join(lines)


def walks():
    entries = []
    for i, (title, genre) in enumerate(WALK_GAMES):
        entries.append({"Titel": title, "Text": walkthrough(title, genre), "Date": issue_date(0, 60),
                        "Seite": str(62 + i * 3)})
    return entries


SYSTEMS = {
    "PS2": ["L1", "L2", "R1", "R2", "Triangle", "Square", "Circle", "X", "Up", "Down", "Left", "Right"],
    "Xbox": ["A", "B", "X", "Y", "White", "Black", "L", "R", "Up", "Down", "Left", "Right"],
    "GameCube": ["A", "B", "X", "Y", "Z", "L", "R", "Up", "Down", "Left", "Right"],
    "GBA": ["A", "B", "L", "R", "Select", "Up", "Down", "Left", "Right"],
    "NDS": ["A", "B", "X", "Y", "L", "R", "Select", "Up", "Down", "Left", "Right"],
    "PSP": ["Triangle", "Square", "Circle", "X", "L", "R", "Up", "Down", "Left", "Right"],
}
KONS_WORDS = ["Pocket", "Turbo", "Super", "Mega", "Tiny", "Hyper", "Robo", "Monster", "Ninja", "Sky",
              "Kart", "Jelly", "Pirate", "Dino", "Comet", "Bubble", "Thunder", "Mighty", "Pixel", "Shadow"]
KONS_NOUNS = ["Scramble", "Squad", "Bash", "Dash", "Quest", "Party", "Brawlers", "Circus", "Rumble",
              "Rescue", "Derby", "Showdown", "Island", "Academy", "Express", "Tournament"]
ARTS = ["Cheat", "Codes", "Tipp", "Unlockables"]
KONS_GENRES = {"Derby": "racing", "Dash": "racing", "Express": "racing", "Quest": "rpg", "Academy": "rpg",
               "Island": "rpg", "Tournament": "sports", "Party": "sports", "Circus": "sports"}


def kons_title():
    form = rng.random()
    place = rng.choice(PLACES)
    if form < 0.4:
        return f"{rng.choice(KONS_WORDS)} {rng.choice(KONS_NOUNS)}"
    if form < 0.7:
        return f"{place} {rng.choice(KONS_NOUNS)}"
    return f"{rng.choice(KONS_WORDS)} {rng.choice(KONS_NOUNS)} {rng.choice(['2', 'DX', 'Advance', 'Deluxe', 'Portable'])}"


def kons_text(title, system, art):
    buttons = SYSTEMS[system]
    genre = KONS_GENRES.get(title.split()[1] if len(title.split()) > 1 else "", "action")
    if art == "Cheat":
        seq = ", ".join(rng.choice(buttons) for _ in range(rng.randint(6, 10)))
        where = rng.choice(["at the title screen", "while the game is paused", "on the main menu",
                            "during the intro"])
        hold = rng.choice(buttons[:4])
        lines = [f"Enter {where}, holding {hold}:", "", seq, "",
                 f"A sound confirms the code. Effect: {rng.choice(EFFECTS[genre])}."]
        if rng.random() < 0.5:
            seq2 = ", ".join(rng.choice(buttons) for _ in range(rng.randint(5, 8)))
            lines += ["", f"{rng.choice(EFFECTS[genre])}: {seq2}"]
        return "\n".join(lines)
    if art == "Codes":
        menu = rng.choice(["Extras > Codes", "Options > Secrets", "Bonus > Passwords", "Settings > Cheats"])
        lines = [f"Enter these codes in the menu {menu}:", ""]
        lines += [f"{w.upper()} - {e}" for w, e in zip(rng.sample(CODE_WORDS, 4), rng.sample(EFFECTS[genre], 4))]
        if rng.random() < 0.4:
            lines += ["", f"Cheat device master code: {rng.randint(0, 0xFFFFFFF):08X} {rng.randint(0, 0xFFFF):08X}"]
        return "\n".join(lines)
    if art == "Unlockables":
        return "\n".join(section_unlock(genre, ""))
    bonus = ["Bonus tip: hold Start while the game loads to skip all the intro videos.",
             "Bonus tip: the shop in the second world sells the best armour for only 300 coins.",
             "Bonus tip: press both shoulder buttons together on the map screen to zoom out."]
    if system in ("PS2", "Xbox", "GameCube", "PSP"):
        bonus.append("Bonus tip: the disc holds a hidden trailer - put it into a PC and open the folder EXTRA.")
    return "\n".join(section_tips(genre, "") + ["", rng.choice(bonus)])


def kons():
    used, entries = set(), []
    systems = list(SYSTEMS)
    for i in range(80):
        system = systems[i % len(systems)] if i < 12 else rng.choice(systems)
        if i in (23, 61):
            title = ACCENTED_KONS[[23, 61].index(i)]
            used.add(title)
        else:
            title = unique(kons_title, used)
        art = rng.choice(ARTS)
        entries.append({"Titel": title, "Text": kons_text(title, system, art), "Date": issue_date(0, 60),
                        "Seite": str(108 + i * 24 // 80), "System": system, "art": art})
    return entries


def write(name, entries):
    for e in entries:
        e["Text"] = e["Text"].replace("\n", "\r\n")  # memos keep Windows line breaks
        for value in e.values():
            value.encode("cp1252")  # every character must be storable
        assert len(e["Titel"]) <= 80
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
        json.dump(entries, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    write("news.json", news())
    write("walks.json", walks())
    write("kons.json", kons())
