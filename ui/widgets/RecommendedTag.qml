import Tarvo
// Marks an option as recommended.
IconCaption {
    icon: Icons.check
    text: "推荐启用"
    gap: 0
    wraps: true
    tint: Theme.success
}
