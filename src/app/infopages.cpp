#include "app/infopages.h"

#include "shell/appinfo.h"
#include "shell/clickablelabel.h"
#include "shell/form.h"
#include "shell/prompts.h"
#include "shell/scrolleddesign.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

#include <array>

namespace app {

namespace {

// The texts name the vendor's addresses by placeholder, so that each address is written once.
QString withAddresses(QString text)
{
    text.replace(QStringLiteral("{site}"), vendor::webSite());
    text.replace(QStringLiteral("{help}"), vendor::helpPage());
    text.replace(QStringLiteral("{order}"), vendor::orderPage());
    text.replace(QStringLiteral("{support}"), vendor::supportMail());
    text.replace(QStringLiteral("{sales}"), vendor::salesMail());
    return text;
}

const char *const kNavigationText = R"(Reviews:

File -- View Exams, allows a quick review of all exams. Every question of an exam is shown with its correct answers ticked and an explanation. Choose Review and then Review Exam #1, #2 or #3 on the menu bar of the main window.

Exams:

Use the Exam menu to take the simulated tests. The number of questions and the time allowed may differ from one certification to another. A count-down timer will be displayed as soon as the exam starts. You can end the exam at any time with the End Exam button.

     The Test software allows you to review the correct answers for questions that you answered wrongly, each with an explanation.

     You can use the program without a mouse: press Alt together with the underlined letter to choose an option, and press Tab to move between the choices.

     The test engine supports printing of selected test questions as well as of your score report.

Feed-back:

We welcome your ideas on how to improve this test engine. Please write to us by e-mail at {support}.
)";

const char *const kCertificationText = R"(About Certification exams:

1. Number of questions:
Each simulated test contains atleast 58 questions. There will be three tests. The number of questions in the real exam depends on the certification and is published on the certification vendor's web site. Vendors change the number and the pattern of their questions often.

2. Passing Score:
The Passing Score given in the Tollvane software is indicative only and the actual passing score may vary.

3. When to take simulation tests:
The simulated exams help you gauge how well prepared you are for the real exam. They are not meant to be memorised. Prepare by conventional means first: study guides, classroom training and practice on your own computers. Then take the simulated tests.

4. Scope of exam questions:
The Exam questions are prepared to be fully compliant with stated exam objectives.

5. While taking the exam:
PLEASE ANSWER ALL QUESTIONS. THERE ARE NO NEGATIVE MARKS FOR INCORRECT ANSWERS. Always choose the best possible answer or answers. Some exams are adaptive: the next question depends on how you answered the last one.

6. Feedback welcome:
Your suggestions on the test database are welcome. Please send them by e-mail to {support}.
)";

const char *const kReadMeText = R"(Welcome to Tollvane at {site}, the home of IT certification practice exams.

Contents

1. Introduction
2. Installation
3. Ordering Information
4. Technical Support
5. Distribution License
6. Legal
7. Feedback

1. Introduction

These practice exams let you gauge your preparedness for an actual certification exam. They are not meant to be memorised, and they do not replace study guides, classroom training or practice in a lab: they complement them. The questions follow the exam objectives published by the respective vendors. Please read the license agreement before you download or install the software.

2. Installation

2.1 How to Install:
The installation is described step by step on our web site, {site}.

2.2 How to Uninstall
Open the Control Panel and choose Add/Remove Programs. In the Add/Remove Programs dialog box, select Tollvane and press Remove. Windows NT users who installed the software with administrative privileges must be logged on with administrative privileges to uninstall it.

3. Ordering Information

The software is ordered from our order page, {order}. Please send questions about sales by e-mail to {sales}.

4. Technical Support

For help, write to {support}. Answers to frequently asked questions are on our web site, {help}.

5. Distribution License

You may make copies of the evaluation version of this software and pass them on electronically, for example from a web site or by e-mail, provided that every copy is complete and unchanged. You may not sell the software itself or ask a fee for it.

6. Legal

This software is provided "AS IS", without warranty of any kind, express or implied. The program and its files may not be passed on together with other software packages without our written permission. The full license agreement is on our web site, {site}.

7. Feedback

Bug reports, criticism, and comments are very welcome. Please send your suggestions by e-mail to {support}.

{site}
________________________________________________
Copyright (c) Tollvane. All rights reserved.
Windows is a registered trademark of Microsoft Corporation.
All other product names are trademarks of their respective owners.
)";

const char *const kOrderingText = R"(Ordering:

There are three ways to buy this software.

1. With a credit card, online through our secure server. Filling in the order form takes a few minutes; your card is processed before you reach the link to the download.

2. By phone or fax. The numbers and details are on our order page, {order}.

3. By check or money order, from our agent in the USA. Follow the link below this text.
)";

struct LinkLayout
{
    const char *name;
    const char *caption; // nullptr: the address itself is the caption
    QString (*target)();
    int left, top, width, height;
};

struct PageLayout
{
    const char *caption;
    const char *textName;
    const char *text;
    int left, top, width, height;
    bool locked;
    bool ownFont;   // MS Sans Serif 9.75; otherwise the page's default font
    bool scrollBar;
    bool icon;
    const char *returnCaption;
    int returnLeft, returnTop;
    std::array<LinkLayout, 2> links; // a link without a name is absent
};

const char *const kWebHelp = "Click Here for Web help";

const PageLayout kPages[] = {
    {"Navigation", "Text1", kNavigationText, 240, 240, 7695, 6375, true, true, true, true, "&Return", 5520, 7080,
     {{{"HyperLink1", kWebHelp, vendor::helpPage, 240, 7080, 2175, 375}, {}}}},
    {"Certification..", "Text1", kCertificationText, 240, 240, 7575, 7095, true, true, true, true, "&Return", 5400,
     7680, {{{"HyperLink1", kWebHelp, vendor::helpPage, 240, 7920, 2175, 375}, {}}}},
    {"Read Me", "Text1", kReadMeText, 360, 480, 7455, 5295, false, false, true, false, "Return", 5400, 6120,
     {{{"HyperLink1", kWebHelp, vendor::helpPage, 600, 6120, 2175, 375}, {}}}},
    {"Ordering", "Text2", kOrderingText, 240, 480, 7815, 2895, false, false, false, false, "Return", 5640, 4080,
     {{{"HyperLink2", nullptr, vendor::orderPage, 1680, 3600, 3855, 255},
       {"HyperLink3", kWebHelp, vendor::helpPage, 240, 4080, 2175, 375}}}},
};

} // namespace

InfoPage::InfoPage(int page, QWidget *parent) : QWidget(parent)
{
    const PageLayout &layout = kPages[page - 1];
    setWindowTitle(QString::fromLatin1(layout.caption));
    if (layout.icon)
        setWindowIcon(form::programIcon());
    setFont(form::sansSerif(8.25));
    setWindowState(Qt::WindowMaximized);

    QTextEdit *text = form::textBox(this, QString::fromLatin1(layout.textName), layout.left, layout.top,
                                    layout.width, layout.height, layout.locked);
    form::setBackground(text, form::color(form::kSysMenu));
    if (layout.ownFont)
        text->setFont(form::sansSerif(9.75));
    if (!layout.scrollBar)
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setPlainText(withAddresses(QString::fromUtf8(layout.text)));
    text->setAccessibleName(windowTitle());

    for (const LinkLayout &link : layout.links) {
        if (!link.name)
            continue;
        const QString address = link.target();
        const QString caption = link.caption ? QString::fromLatin1(link.caption) : address;
        auto *label = new shell::LinkLabel(this);
        label->setObjectName(QString::fromLatin1(link.name));
        form::place(label, link.left, link.top, link.width, link.height);
        label->setLink(address, caption);
        connect(label, &QLabel::linkActivated, this, &InfoPage::openLink);
    }

    QPushButton *returnButton = form::button(this, QStringLiteral("Command1"), QString::fromLatin1(layout.returnCaption),
                                             layout.returnLeft, layout.returnTop, 2415, 375);
    returnButton->setFont(form::sansSerif(12, true));
    connect(returnButton, &QPushButton::clicked, this, &InfoPage::returnToMainWindow);
    form::scrollDesign(this);
}

void InfoPage::returnToMainWindow()
{
    windows().hide(objectName());
    windows().show(windowname::mainWindow());
}

void InfoPage::openLink(const QString &address)
{
    // Without a browser the address is all the user can be given, to open it elsewhere.
    if (!QDesktopServices::openUrl(QUrl(address)))
        prompts::showProblem(this, appinfo::title(),
                             QStringLiteral("No web browser could be started. The page is at %1").arg(address));
}

void InfoPage::closeEvent(QCloseEvent *event)
{
    // After Help, About the main window is hidden: closing the page through its frame leads back
    // to it, as Return does, so the program is never left without a window.
    event->ignore();
    returnToMainWindow();
}

QWidget *makeInfoPage(int page)
{
    if (page < 1 || page > int(std::size(kPages)))
        return nullptr;
    return new InfoPage(page);
}

} // namespace app
