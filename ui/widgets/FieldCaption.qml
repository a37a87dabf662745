import Tarvo
// Labels an input field: an icon and a one-line text.
IconCaption {
    gap: 5
    wraps: false
    tint: Theme.foreground
}
