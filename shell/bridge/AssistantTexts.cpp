/*
 * Supplies the two fixed English texts for assistants as plain functions with no shared state: a
 * "How to work" section and the default contents of a rules file. Each body is one return of
 * adjacent string literals, which the compiler joins into a single literal, so every call builds a
 * fresh std::string from constant data. Both texts are Markdown, and they repeat several points
 * (exact colours with put_pixels, no magic wand, seamless fills, compare_image before finishing),
 * so a change to one of these points usually belongs in both.
 */
#include "shell/bridge/AssistantTexts.h"

namespace ormolite::shell {

// The text opens with a level-two heading rather than a top-level one, so it reads as one section
// when placed after other instructions. Tool names are in backticks here, and the closing
// paragraph names the three guide topics: reproduce, design and retouch.
std::string WorkflowText() {
    return
        "## How to work\n"
        "\n"
        "- Plan the layers before drawing: one element per layer \u2014 material (pictures, painted areas), shapes (masks, cut-outs), textures and accents, text \u2014 named by role and grouped.\n"
        "- A reference's material comes across exactly with `put_pixels`: every colour as it is, never reduced to fewer colours, each element on its own layer.\n"
        "- Never separate an element with the magic wand \u2014 for a reference, and also when asked for a cut-out. Judge the element's boundary pixel by pixel, exactly, and put the element on a layer of its own; hair and soft edges stay partly transparent.\n"
        "- Shapes and effects are made with the editor's tools, not traced by hand: silhouettes and cut-outs with `add_path` (as mask or selection) and `set_mask`; bends and perspective with `liquify`, `warp_layer` and `distort_layer`; tone with `add_adjustment`; shadows and outlines with `set_effects`. `paint_stroke` is for touching up and filling small gaps, not for carrying pixels.\n"
        "- Text is always a text layer (`add_text`), never pixels. Where lettering or an element covered the picture, fill it so it continues the background without a seam: gradients continued from the colours at the edge, textures filled from around and matched in brightness and colour to the edge, lines carried through unbroken \u2014 never a blur. Look at the border zoomed in.\n"
        "- Look before you say it is done: `render` (with zoom for detail) and, against a reference, `compare_image`. Report the score and what still differs.\n"
        "- Send long sequences as one `batch`. Very large arguments go to the pipe as JSON, not on the command line.\n"
        "\n"
        "Read the steps for the job before starting: `ormolite guide topic=reproduce` (recreate a reference picture), `ormolite guide topic=design` (make something new), `ormolite guide topic=retouch` (correct a photo). Over MCP, call `guide` with the topic.";
}

// The rules file text is a whole Markdown document with one top-level heading. Its rules are
// numbered 1 to 15 straight through all sections, so a rule added or removed means renumbering the
// ones after it. Like the workflow text, it ends without a final newline.
std::string RulesDefaultText() {
    return
        "# Rules for working in Ormolite\n"
        "\n"
        "Edit this file to change how an AI assistant works in the editor. It is read again on every request.\n"
        "\n"
        "## Layer structure\n"
        "1. Group layers by role, bottom to top: Background, Images, Shapes & decoration, Text, Adjustments. Put each new layer in its group.\n"
        "2. Give every group and layer a meaningful name (Title, Subtitle, Logo, Background gradient). Leave no \"Layer 3\".\n"
        "3. One element per layer. Do not combine several elements into one layer.\n"
        "\n"
        "## Keep it editable\n"
        "4. Keep text as live text. Do not rasterize it; for letters styled apart use edit_text with start/end.\n"
        "5. Do not change original images directly. Use masks, clipping, adjustment layers and effects.\n"
        "\n"
        "## Respect the person's work\n"
        "6. Check the current structure with get_document before working. Ask before deleting or merging layers the person made.\n"
        "7. Save or overwrite files only when asked.\n"
        "\n"
        "## How to proceed\n"
        "8. Look at the result with render after each stage.\n"
        "9. When done, summarize the groups and layers you made.\n"
        "\n"
        "## Recreating a reference\n"
        "10. Carry the reference's material with put_pixels, colours exact and never reduced, one element per layer.\n"
        "11. Make shapes and effects with masks, add_path, liquify, warp_layer and distort_layer. Do not paint them by hand.\n"
        "12. Keep lettering as text layers, and fill in the picture it covered.\n"
        "13. Compare with compare_image before saying the work is done, and report the score.\n"
        "14. Never separate an element with the magic wand, even when asked for a cut-out: judge its boundary pixel by pixel and put it on its own layer.\n"
        "15. Fill where lettering or elements were so it continues the background without a seam: gradients from the edge colours, textures matched in brightness and colour to the edge, lines carried through, never a blur. Check the border zoomed in.";
}

}  // namespace ormolite::shell
